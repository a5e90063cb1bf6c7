// A pool of worker threads over a list of independent tasks.
#pragma once

#include <cstddef>
#include <functional>

namespace velfield {

// Runs task(worker, i) for i = 0 .. n-1 on `jobs` threads (at most n; the
// calling thread only waits). Worker numbers run from 0 to jobs-1, so a
// worker can keep its own scratch space across the tasks it runs. Tasks are
// handed out in index order.
//
// A task returns false when it failed. With stop_at_failure, no task is
// started after the first failure; since tasks start in index order, every
// task before the lowest failed index has then run, so "the first failure in
// input order" does not depend on timing.
//
// tick(done) is called on the calling thread about five times a second while
// tasks run, and once at the end. An exception thrown by a task (out of
// memory, say) is carried over and rethrown here after every thread ended.
void run_parallel(std::size_t n, int jobs, bool stop_at_failure,
                  const std::function<bool(int worker, std::size_t i)>& task,
                  const std::function<void(std::size_t done)>& tick);

// The number of cores the program may use (at least 1).
int available_cores();

}  // namespace velfield
