// Caller-side cost of one start, per starter, with Google Benchmark. The
// starters' runs are interleaved at random so that drift in machine speed
// hits all alike, and each is shown as a ratio to the raw thread start.
#include "caller_cost.h"

#include "starters.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quarvel_bench {
namespace {

constexpr std::size_t kTaskPool = 1024;

std::atomic<long> callbacks_run{0};

void count_callback(void *)
{
    callbacks_run.fetch_add(1);  // orders the worker's reads before the Task's reuse or release
}

void wait_for_callbacks(long count)
{
    while (callbacks_run.load() < count) {
        std::this_thread::yield();
    }
}

void BM_Start(benchmark::State &state, const Starter *starter)
{
    std::vector<Task> tasks(kTaskPool);
    for (Task &task : tasks) {
        task.callback = count_callback;
        starter->prepare(task);
    }
    const long base = callbacks_run.load();
    long started = 0;
    for (auto _ : state) {
        // A Task is reused only once its previous callback has begun; with
        // a delay of 0 that has long happened.
        if (started >= static_cast<long>(kTaskPool)) {
            wait_for_callbacks(base + started - static_cast<long>(kTaskPool) + 1);
        }
        starter->start(tasks[static_cast<std::size_t>(started) % kTaskPool]);
        ++started;
    }
    wait_for_callbacks(base + started);
    for (Task &task : tasks) {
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
                medians_[run.run_name.function_name] =
                    run.GetAdjustedRealTime();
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
