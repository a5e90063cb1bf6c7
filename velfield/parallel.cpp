// The worker pool of velfield: see parallel.h.
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace velfield {

// Counts the CPUs in the process's affinity mask first, then falls back to hardware_concurrency,
// and finally to 1 when both report nothing.
int available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

void run_parallel(std::size_t n, int jobs, bool stop_at_failure,
                  const std::function<bool(int worker, std::size_t i)>& task,
                  const std::function<void(std::size_t done)>& tick) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable finished;
    std::size_t running = 0;
    std::exception_ptr error;

    // Each worker claims the next index atomically, so tasks start in index order; the stop flag
    // is checked before each claim.
    auto work = [&](int worker) {
        for (;;) {
            if (stop.load()) break;
            const std::size_t i = next.fetch_add(1);
            if (i >= n) break;
            bool ok = false;
            try {
                ok = task(worker, i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                // Only the first exception is kept; later ones are dropped, but each still sets
                // stop.
                if (!error) error = std::current_exception();
                stop.store(true);
            }
            // A task that threw leaves ok false, and stop has already been set for it.
            if (!ok && stop_at_failure) stop.store(true);
            done.fetch_add(1);
        }
        std::lock_guard<std::mutex> lock(m);
        --running;
        finished.notify_all();
    };

    // For example, jobs 8 with n 3 gives 3 threads, and n 0 still gives one thread, which finds no
    // task and exits.
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(n, static_cast<std::size_t>(jobs)));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    {
        std::lock_guard<std::mutex> lock(m);
        // Set before any thread starts, so a worker that finishes early cannot bring the count
        // below zero.
        running = threads;
    }
    for (std::size_t w = 0; w < threads; ++w) {
        try {
            pool.emplace_back(work, static_cast<int>(w));
        } catch (...) {
            // No more threads: the workers started take the remaining tasks.
            std::lock_guard<std::mutex> lock(m);
            // Subtracts the workers that were never started, so the wait below ends once the
            // started ones finish.
            running -= threads - w;
            break;
        }
    }
    if (pool.empty()) {
        // Not even one thread: the calling thread does the work.
        {
            std::lock_guard<std::mutex> lock(m);
            running = 1;
        }
        work(0);
    }
    {
        std::unique_lock<std::mutex> lock(m);
        while (running > 0) {
            // Wakes on a notify or after 200 ms. The lock is released around tick so workers can
            // decrement running meanwhile.
            finished.wait_for(lock, std::chrono::milliseconds(200));
            lock.unlock();
            if (tick) tick(done.load());
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    if (tick) tick(done.load());
    // Rethrown only after every thread has been joined.
    if (error) std::rethrow_exception(error);
}

}  // namespace velfield
