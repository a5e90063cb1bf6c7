// The parts of velfield that a run does not show directly: the worker pool's
// first failure, the east-north correlation, longitudes, the command line.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "velfield_options.h"
#include "network.h"
#include "parallel.h"
#include "progress.h"

namespace {

// Without --keep-going, the failure reported must be the first in input
// order whatever the timing: every task before it has run, none after the
// first failure is started by a worker that saw it.
TEST(VelfieldParallel, FirstFailureInInputOrderWhateverTheJobs) {
    // Each job count is run so the first-failure rule is checked both with one worker and with
    // several workers racing.
    for (int jobs : {1, 2, 4, 8}) {
        std::vector<std::atomic<int>> ran(200);
        // A task sets its own flag, so a flag still 0 after the run means that task was never
        // started.
        for (auto& r : ran) r = 0;
        velfield::run_parallel(
            ran.size(), jobs, true,
            [&](int, std::size_t i) {
                ran[i] = 1;
                // Tasks 37, 41 and 150 fail; the third argument is true here, while the tests
                // below pass false and every task still runs.
                return i != 37 && i != 41 && i != 150;
            },
            nullptr);
        // The lowest failing index that ran, with ran.size() standing for none; it must come out
        // 37, so 37 itself must have run.
        std::size_t first_failed = ran.size();
        for (std::size_t i : {37u, 41u, 150u})
            if (ran[i]) first_failed = std::min(first_failed, i);
        EXPECT_EQ(first_failed, 37u) << jobs << " jobs";
        for (std::size_t i = 0; i < 37; ++i) EXPECT_EQ(ran[i], 1) << "task " << i;
        // Task 41 is not checked, since a worker may start it before 37 fails; 150 lies far enough
        // after 37 that it must stay unstarted.
        EXPECT_EQ(ran[150], 0) << jobs << " jobs: a task far after the failure ran";
    }
}

TEST(VelfieldParallel, EveryTaskOnceAndWorkersInRange) {
    std::vector<std::atomic<int>> count(1000);
    for (auto& c : count) c = 0;
    std::atomic<int> bad_worker{0};
    // The progress callback writes this; after the run it must equal the task count, so the last
    // tick reports every task done.
    std::size_t last_tick = 0;
    velfield::run_parallel(
        count.size(), 6, false,
        [&](int w, std::size_t i) {
            if (w < 0 || w >= 6) ++bad_worker;
            ++count[i];
            // Multiples of 3 fail, 334 of the 1000 tasks (0, 3, …, 999), yet each count must still
            // end at exactly 1.
            return i % 3 != 0;  // failures do not stop the run
        },
        [&](std::size_t done) { last_tick = done; });
    for (std::size_t i = 0; i < count.size(); ++i) EXPECT_EQ(count[i], 1) << i;
    EXPECT_EQ(bad_worker, 0);
    EXPECT_EQ(last_tick, count.size());
}

TEST(VelfieldParallel, AnExceptionIsCarriedToTheCaller) {
    EXPECT_THROW(velfield::run_parallel(
                     50, 4, false,
                     [](int, std::size_t i) -> bool {
                         // The exception thrown inside a worker on task 20 must reach the caller
                         // of run_parallel with its type intact.
                         if (i == 20) throw std::runtime_error("no");
                         return true;
                     },
                     nullptr),
                 std::runtime_error);
}

// Fills only the kept epochs and their residuals, which is all these correlation tests need.
noisefit::Result residuals(std::vector<double> mjd, std::vector<double> r) {
    noisefit::Result x;
    x.kept_mjd = std::move(mjd);
    x.residual_mm = std::move(r);
    return x;
}

// Only common epochs count: the east epoch 3 and the north epoch 4 (outliers
// of one component) are left out.
TEST(VelfieldCorrelation, AtCommonEpochsOnly) {
    const auto e = residuals({0, 1, 2, 3, 5, 6}, {1, -1, 2, 100, -2, 0});
    // At the common epochs 0, 1, 2, 5, 6, east is 1, -1, 2, -2, 0 and north is exactly twice that,
    // so the true correlation is 1.
    const auto n = residuals({0, 1, 2, 4, 5, 6}, {2, -2, 4, -100, -4, 0});
    long common = 0;
    EXPECT_NEAR(velfield::residual_correlation(e, n, common), 0.999, 1e-15);  // clamped from 1
    EXPECT_EQ(common, 5);
    // At the common epochs m is the exact negative of east, giving -1, clamped to -0.999.
    const auto m = residuals({0, 1, 2, 4, 5, 6}, {-1, 1, -2, 7, 2, 0});
    EXPECT_NEAR(velfield::residual_correlation(e, m, common), -0.999, 1e-15);
    // East has mean 0 and Σe² = 10; q has mean 0.2, centred Σq² = 3 − 5·0.04 = 2.8 and Σeq = 5, so
    // r = 5/√28 only if means are removed.
    const auto q = residuals({0, 1, 2, 5, 6}, {1, 0, 1, -1, 0});
    EXPECT_NEAR(velfield::residual_correlation(e, q, common), 5 / std::sqrt(28.0), 1e-12);
}

TEST(VelfieldCorrelation, ZeroWithoutEnoughCommonEpochs) {
    // The count starts at 7 so the test shows it is overwritten with 2 even when the result is 0.
    long common = 7;
    EXPECT_EQ(velfield::residual_correlation(residuals({0, 1}, {1, 2}), residuals({0, 1}, {2, 1}),
                                             common),
              0);
    EXPECT_EQ(common, 2);
    // East is constant at 1, so its variance is zero and the correlation falls back to 0.
    EXPECT_EQ(velfield::residual_correlation(residuals({0, 1, 2}, {1, 1, 1}),
                                             residuals({0, 1, 2}, {2, 1, 3}), common),
              0);  // no scatter in east
}

TEST(VelfieldProgress, LineSaysDoneTotalElapsedAndLeft) {
    EXPECT_EQ(velfield::Progress::line("fitting", 0, 1000, 0),
              "velfield: fitting 0/1000 stations, 0:00 elapsed");
    // The time left is extrapolated: 10 s for 250 of 1000 gives 10·750/250 = 30 s.
    EXPECT_EQ(velfield::Progress::line("fitting", 250, 1000, 10),
              "velfield: fitting 250/1000 stations, 0:10 elapsed, about 0:30 left");
    // 3725 s shows as 1:02:05 once an hour is passed; with all stations done, no estimate of time
    // left is shown.
    EXPECT_EQ(velfield::Progress::line("reading", 10, 10, 3725),
              "velfield: reading 10/10 stations, 1:02:05 elapsed");
}

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
    // The pointers point into args' strings, so args must outlive the returned vector.
    std::vector<const char*> v{"velfield"};
    for (const std::string& a : args) v.push_back(a.c_str());
    return v;
}

TEST(VelfieldCommandLine, ValuesInEveryForm) {
    // The values are given separated, attached (-j4) and after =; "--" ends the options, so
    // "-b.pos" counts as a file.
    const std::vector<std::string> args = {"-o",         "out",     "-j4",          "--outliers=3",
                                           "--min-span", "1.5",     "--keep-going", "a.pos",
                                           "--noise",    "flicker", "--",           "-b.pos"};
    const auto v = argv_of(args);
    const velfield::Options o = velfield::parse_options(static_cast<int>(v.size()), v.data());
    EXPECT_EQ(o.output, "out");
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.outlier_iqr, 3);
    EXPECT_EQ(o.min_span_years, 1.5);
    EXPECT_TRUE(o.keep_going);
    EXPECT_EQ(o.noise, noisefit::NoiseModel::flicker);
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.pos", "-b.pos"}));
}

TEST(VelfieldCommandLine, UnusableLinesNameTheirFault) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "expected series files or --list FILE, found neither"},
        {{"-j", "0", "a"}, "-j: expected a number of parallel fits (1 to 4096), found \"0\""},
        {{"--jobs=2.5", "a"}, "--jobs: expected a whole number of parallel fits, found \"2.5\""},
        {{"--outliers", "-1", "a"}, "--outliers: expected a number of interquartile ranges"},
        {{"--outliers", "0.5", "a"}, "--outliers: expected 0 (keep every epoch) or at least 1"},
        {{"--min-span", "x", "a"}, "--min-span: expected a span in years"},
        {{"--noise", "pink", "a"}, "--noise: expected white, flicker"},
        {{"--keep-going=yes", "a"}, "--keep-going: expected no value, found \"yes\""},
        {{"--bogus", "a"}, "unknown option \"--bogus\""},
        {{"a", "-o"}, "-o: expected a value after it"},
        {{"--steps", "", "a"}, "--steps: expected FILE, found an empty text"},
    };
    for (const Case& c : cases) {
        const auto v = argv_of(c.args);
        try {
            // Each case must throw UsageError; returning normally is reported as a failure naming
            // the message that was expected.
            velfield::parse_options(static_cast<int>(v.size()), v.data());
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const velfield::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "\nexpected: " << c.message;
        }
    }
}

}  // namespace
