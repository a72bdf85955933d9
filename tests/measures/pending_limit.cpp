// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// quarvel_pending_limit [STARTS]: how many workers a 32-bit process holds
// pending at once before its starts are refused, for docs/performance.md.
// Not a test: it fills the process's address space with workers' stacks,
// which a 64-bit process could not do without first taking every thread the
// machine has, so it runs in 32-bit builds only.
#include "support/footprint.h"
#include "support/thread_limits.h"
#include "support/threads.h"

#include <quarvel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What every callback shares: it counts itself and waits until all starts
// are done, so that a worker whose delay ran out early stays alive as long
// as those still pending.
struct Held {
    std::atomic<long> callbacks{0};
    std::shared_mutex gate;  // held shut by the main thread until it opens it
};

void QUARVEL_CALL count_and_wait(void *arg)
{
    auto *held = static_cast<Held *>(arg);
    held->callbacks.fetch_add(1);
    held->gate.lock_shared();
    held->gate.unlock_shared();
}

// Waits until no callback has come for `quiet`; the count then.
long callbacks_once_they_stop(const Held &held, milliseconds quiet)
{
    long seen = held.callbacks.load();
    auto last_change = Clock::now();
    while (Clock::now() - last_change < quiet) {
        std::this_thread::sleep_for(milliseconds(50));
        const long now = held.callbacks.load();
        if (now != seen) {
            seen = now;
            last_change = Clock::now();
        }
    }
    return seen;
}

}  // namespace

int main(int argc, char **argv)
{
    if (sizeof(void *) != 4) {
        std::printf("SKIPPED: a 64-bit process would run out of the machine's threads long "
                    "before its address space\n");
        return 77;
    }
    const long starts = argc >= 2 ? std::atol(argv[1]) : 20000;
    // Never up to a limit of the whole machine (pid_max), which every other
    // process shares.
    const std::string shortage = quarvel_test::thread_shortage(starts + 256);
    if (!shortage.empty()) {
        std::printf("SKIPPED: %s\n", shortage.c_str());
        return 77;
    }

    Held held;
    std::vector<ThreadObject *> threads(static_cast<std::size_t>(starts));
    for (ThreadObject *&thread : threads) {
        thread = quarvel_NewThread();
        quarvel_RegisterCallback(thread, count_and_wait, &held);
    }
    held.gate.lock();
    const quarvel_test::Footprint before = quarvel_test::current_footprint();

    // Every worker sleeps towards one instant after the last start; a start
    // refused for want of address space or threads is a silent non-start,
    // so the callbacks that come are the workers that the process held.
    const auto fire_at = Clock::now() + std::chrono::seconds(10);
    const auto started = Clock::now();
    for (ThreadObject *thread : threads) {
        const auto left = std::chrono::duration_cast<milliseconds>(fire_at - Clock::now());
        quarvel_StartThread(thread,
                            static_cast<std::uint32_t>(std::max<long long>(0, left.count())));
    }
    const double start_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const quarvel_test::Footprint peak = quarvel_test::current_footprint();

    std::this_thread::sleep_until(fire_at);
    held.gate.unlock();
    const long pending = callbacks_once_they_stop(held, milliseconds(3000));
    std::printf("held %ld workers pending at once; %ld of %ld starts refused; starts took %.2f s\n",
                pending, starts - pending, starts, start_seconds);
    if (peak.threads != 0) {
        std::printf("threads: %ld before, %ld with the workers pending\n", before.threads,
                    peak.threads);
    }
    if (peak.address_space_kib != 0 && pending != 0) {
        std::printf("address space: %.1f MiB before, %.1f MiB with the workers pending, "
                    "%.1f KiB per worker\n",
                    static_cast<double>(before.address_space_kib) / 1024,
                    static_cast<double>(peak.address_space_kib) / 1024,
                    static_cast<double>(peak.address_space_kib - before.address_space_kib) /
                        static_cast<double>(pending));
    }

    // Every worker ended before the records go.
    if (!quarvel_test::wait_for_thread_count_at_most(static_cast<int>(before.threads),
                                                     std::chrono::seconds(60))) {
        std::printf("workers still running after 60 s\n");
        return 1;
    }
    std::this_thread::sleep_for(milliseconds(500));
    for (ThreadObject *thread : threads) {
        quarvel_DeleteThread(thread);
    }
    return 0;
}
