// The progress line of velfield on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace velfield {

// One line on standard error, rewritten in place: what is being done,
// stations done and total, time elapsed and an estimate of the time left.
// Shown only when standard error is a terminal; otherwise every call does
// nothing, so that logs hold nothing but the notes.
class Progress {
  public:
    Progress();
    ~Progress();
    // Starts a stage ("reading", "fitting") of `total` stations.
    void stage(const std::string& what, std::size_t total);
    void update(std::size_t done);
    // Removes the line, so that notes and messages start on a clean line.
    void clear();
    bool shown() const { return enabled_; }

    // The line itself, for a stage begun `elapsed` seconds ago.
    static std::string line(const std::string& what, std::size_t done, std::size_t total,
                            double elapsed);

  private:
    bool enabled_ = false;
    std::string what_;
    std::size_t total_ = 0;
    std::size_t width_ = 0;  // characters on the line now
    std::chrono::steady_clock::time_point start_;
};

}  // namespace velfield
