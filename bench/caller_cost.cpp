// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Caller-side cost of one start, per starter, with Google Benchmark. The
// starters' runs are interleaved at random so that drift in machine speed
// hits all alike, and each is shown as a ratio to the raw thread start.
#include "caller_cost.h"

#include "starters.h"

#include <benchmark/benchmark.h>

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

// The Tasks of one benchmark run and the callbacks they have seen, apart
// from every other run's: a late callback of one run must not count for
// the next.
struct TaskPool {
    std::vector<Task> tasks{kTaskPool};
    std::atomic<long> callbacks_run{0};
};

void count_callback(void *pool)
{
    // Orders the worker's reads before the Task's reuse or release.
    static_cast<TaskPool *>(pool)->callbacks_run.fetch_add(1);
}

// Waits until `count` callbacks have run, or until none has come for
// kLostAfter; says whether they all came.
bool wait_for_callbacks(const TaskPool &pool, long count)
{
    long seen = pool.callbacks_run.load();
    auto last_seen_at = std::chrono::steady_clock::now();
    while (seen < count) {
        std::this_thread::yield();
        const long now_seen = pool.callbacks_run.load();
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
    for (Task &task : pool->tasks) {
        task.callback = count_callback;
        task.arg = pool.get();
        starter->prepare(task);
    }
    long started = 0;
    bool all_came = true;
    for (auto _ : state) {
        // A Task is reused only once its previous callback has begun; with
        // a delay of 0 that has long happened, unless the starter lost one.
        if (started >= static_cast<long>(kTaskPool) &&
            !wait_for_callbacks(*pool, started - static_cast<long>(kTaskPool) + 1)) {
            all_came = false;
            break;
        }
        starter->start(pool->tasks[static_cast<std::size_t>(started) % kTaskPool]);
        ++started;
    }
    all_came = all_came && wait_for_callbacks(*pool, started);
    if (!all_came) {
        // A finding about this starter, reported as its result. A callback
        // may still come late and write to its Task: the pool stays.
        const std::string lost = "lost " + std::to_string(started - pool->callbacks_run.load()) +
                                 " of " + std::to_string(started) + " callbacks";
        state.SkipWithError(lost.c_str());
        (void)pool.release();
        return;
    }
    for (Task &task : pool->tasks) {
        starter->release(task);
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
