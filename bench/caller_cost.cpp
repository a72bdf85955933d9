// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Caller-side cost of one start, per starter, with Google Benchmark. The
// starters' runs are interleaved at random so that drift in machine speed
// hits all alike, and each is shown as a ratio to the raw thread start.
#include "caller_cost.h"

#include "starters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quarvel_bench {
namespace {

constexpr std::size_t kTaskPool = 1024;

// A delay-0 callback that has not come this long after the one before it
// never will: the starter lost it.
constexpr std::chrono::seconds kLostAfter{5};

// A Task and the callbacks of its own starts. A starter may read the Task
// until its callback has begun (the timer's thread reads which timer to
// delete from it), and callbacks of different Tasks finish in any order: a
// Task is reused only once the callback of its own previous start has begun,
// not once enough callbacks of others have.
struct Slot {
    Task task;
    long starts = 0;             // written by the benchmark's thread only
    std::atomic<long> begun{0};  // callbacks of this Task's starts that have begun
};

// The Tasks of one benchmark run, apart from every other run's: a late
// callback of one run must not count for the next.
struct TaskPool {
    std::array<Slot, kTaskPool> slots;

    long callbacks_begun() const
    {
        long begun = 0;
        for (const Slot &slot : slots) {
            begun += slot.begun.load(std::memory_order_acquire);
        }
        return begun;
    }
};

void count_callback(void *slot)
{
    // The callback's last touch of its Task: from here the Task may be
    // reused, and the release orders the starter's reads of it before that.
    static_cast<Slot *>(slot)->begun.fetch_add(1, std::memory_order_release);
}

bool callback_has_begun(const Slot &slot)
{
    return slot.begun.load(std::memory_order_acquire) == slot.starts;
}

// Waits until `done()` holds, or until no callback of the pool has come for
// kLostAfter; says whether it holds.
template <typename Done> bool wait_for(const TaskPool &pool, Done done)
{
    long seen = pool.callbacks_begun();
    auto last_seen_at = std::chrono::steady_clock::now();
    while (!done()) {
        std::this_thread::yield();
        const long now_seen = pool.callbacks_begun();
        const auto now = std::chrono::steady_clock::now();
        if (now_seen != seen) {
            seen = now_seen;
            last_seen_at = now;
        } else if (now - last_seen_at > kLostAfter) {
            return false;
        }
    }
    return true;
}

void BM_Start(benchmark::State &state, const Starter *starter)
{
    auto pool = std::make_unique<TaskPool>();
    for (Slot &slot : pool->slots) {
        slot.task.callback = count_callback;
        slot.task.arg = &slot;
        starter->prepare(slot.task);
    }
    long started = 0;
    bool all_came = true;
    for (auto _ : state) {
        // With a delay of 0 the Task's previous callback has long begun,
        // unless the starter lost it.
        Slot &slot = pool->slots[static_cast<std::size_t>(started) % kTaskPool];
        if (!wait_for(*pool, [&slot] { return callback_has_begun(slot); })) {
            all_came = false;
            break;
        }
        ++slot.starts;
        starter->start(slot.task);
        ++started;
    }
    const auto all_begun = [&pool] {
        for (const Slot &slot : pool->slots) {
            if (!callback_has_begun(slot)) {
                return false;
            }
        }
        return true;
    };
    all_came = all_came && wait_for(*pool, all_begun);
    if (!all_came) {
        // A finding about this starter, reported as its result. A callback
        // may still come late and write to its Task: the pool stays.
        const std::string lost = "lost " + std::to_string(started - pool->callbacks_begun()) +
                                 " of " + std::to_string(started) + " callbacks";
        state.SkipWithError(lost.c_str());
        (void)pool.release();
        return;
    }
    for (Slot &slot : pool->slots) {
        starter->release(slot.task);
    }
    state.SetItemsProcessed(started);
}

// Keeps the median of each benchmark's repetitions, for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void print_ratios() const
    {
        const auto raw = medians_.find(benchmark_name(kRawPthread));
        if (raw == medians_.end()) {
            return;
        }
        std::printf("\ncaller-side cost per start (median of repetitions)\n");
        std::printf("%-22s %12s %10s\n", "starter", "ns/start", "vs raw");
        for (const Starter *starter : kAllStarters) {
            const auto found = medians_.find(benchmark_name(*starter));
            if (found != medians_.end()) {
                std::printf("%-22s %12.0f %9.2fx\n", starter->name, found->second,
                            found->second / raw->second);
            }
        }
    }

    static std::string benchmark_name(const Starter &starter)
    {
        return std::string("BM_Start/") + starter.name;
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int run_caller_cost(int argc, char **argv)
{
    for (const Starter *starter : kAllStarters) {
        benchmark::RegisterBenchmark(RatioReporter::benchmark_name(*starter).c_str(), BM_Start,
                                     starter)
            ->UseRealTime()
            ->MinTime(0.2);
    }
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quarvel_bench
