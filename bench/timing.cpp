/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "timing.h"

#include "starters.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace quarvel_bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    Clock::time_point started;
    Clock::time_point deadline;
    std::atomic<Clock::rep> fired{0};
    std::atomic<int> runs{0};
};

void record_fire(void *arg)
{
    auto *sample = static_cast<Sample *>(arg);
    sample->fired.store(Clock::now().time_since_epoch().count());
    sample->runs.fetch_add(1);
}

// A callback not come this long after its deadline never will: the starter
// lost it. Every wait here gives up then, so that no starter can hang the
// benchmark.
constexpr std::chrono::seconds kLostAfter{10};

// How the benchmark's thread waits for a callback. Each callback takes its
// own time, so the wait only decides what the waiting thread leaves to the
// workers: yielding answers a single start at once; sleeping leaves the
// cores to a batch of workers that wake together (on two cores a thread
// that yields in a loop holds one of them all along).
enum class Waiting { yielding, sleeping };

// Waits until the sample's callback has run; false if it has not by then.
bool wait_fired(const Sample &sample, Clock::time_point give_up,
                Waiting waiting = Waiting::yielding)
{
    while (sample.runs.load() == 0) {
        if (Clock::now() > give_up) {
            return false;
        }
        if (waiting == Waiting::sleeping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

double ms_between(Clock::time_point from, Clock::rep to)
{
    return std::chrono::duration<double, std::milli>(Clock::duration(to) - from.time_since_epoch())
        .count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

int thread_count()
{
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// Threads that stay: this one, and the helper thread that glibc keeps for
// SIGEV_THREAD timers once the first one is made.
int resident_threads = 1;

// False if some are still there after kLostAfter.
bool wait_for_workers_to_end()
{
    const auto give_up = Clock::now() + kLostAfter;
    while (thread_count() > resident_threads) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void never_called(sigval) {}

// Makes glibc start its timer helper thread now, and counts what stays.
void settle_resident_threads()
{
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = never_called;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        timer_delete(timer);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    resident_threads = thread_count();
}

struct Batch {
    std::vector<double> late_ms;  // each callback's time past its deadline
    long lost = 0;                // callbacks that never came
    double starts_ms = 0;         // from the first start to the last one's return
};

// One batch of starts of one starter, all waited for.
Batch run_batch(const Starter &starter, int count, std::uint32_t delay_ms)
{
    // Heap-held, so that they can outlive a batch whose callbacks were lost.
    auto samples = std::make_unique<std::vector<Sample>>(static_cast<std::size_t>(count));
    auto tasks_kept = std::make_unique<std::vector<Task>>(static_cast<std::size_t>(count));
    std::vector<Task> &tasks = *tasks_kept;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        tasks[i].callback = record_fire;
        tasks[i].arg = &(*samples)[i];
        tasks[i].delay_ms = delay_ms;
        starter.prepare(tasks[i]);
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        Sample &sample = (*samples)[i];
        sample.started = Clock::now();
        sample.deadline = sample.started + std::chrono::milliseconds(delay_ms);
        starter.start(tasks[i]);
    }
    Batch batch;
    batch.starts_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - samples->front().started).count();
    const auto give_up = Clock::now() + std::chrono::milliseconds(delay_ms) + kLostAfter;
    const Waiting waiting = count > 1 ? Waiting::sleeping : Waiting::yielding;
    for (const Sample &sample : *samples) {
        if (wait_fired(sample, give_up, waiting)) {
            batch.late_ms.push_back(ms_between(sample.deadline, sample.fired.load()));
        } else {
            ++batch.lost;
        }
    }
    // Every worker gone before the next batch. A lost callback may still
    // come, late, and write to its sample and task: those then stay.
    if (!wait_for_workers_to_end() || batch.lost != 0) {
        (void)samples.release();
        (void)tasks_kept.release();
        return batch;
    }
    for (Task &task : tasks) {
        starter.release(task);
    }
    return batch;
}

struct Statistics {
    std::vector<double> latency_ms;
    std::vector<double> lateness_ms;
    // Each lateness round's p50 and p99, round by round: the spread over
    // rounds says whether a difference between starters is more than noise.
    std::vector<double> round_p50_ms;
    std::vector<double> round_p99_ms;
    // How long each round's starts took: the faster they are, the closer
    // together the deadlines, and the more workers wake at once.
    std::vector<double> round_starts_ms;
    long lost = 0;
};

// Median and interquartile range of a list of per-round figures.
struct Spread {
    double median;
    double q1;
    double q3;
};

Spread spread_of(const std::vector<double> &values)
{
    return {percentile(values, 0.5), percentile(values, 0.25), percentile(values, 0.75)};
}

void print_spread(const Spread &spread)
{
    std::printf(" %.3f [%.3f, %.3f] ms |", spread.median, spread.q1, spread.q3);
}

struct Memory {
    double virtual_kib;
    double resident_kib;
};

Memory memory_now()
{
    long pages_virtual = 0;
    long pages_resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages_virtual, &pages_resident) != 2) {
            pages_virtual = pages_resident = 0;
        }
        std::fclose(statm);
    }
    const double page_kib = static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
    return {static_cast<double>(pages_virtual) * page_kib,
            static_cast<double>(pages_resident) * page_kib};
}

// Rounds in which `starter` had the lowest p99 of all.
int rounds_lowest(const std::map<const Starter *, Statistics> &stats, const Starter *starter,
                  int rounds)
{
    int lowest = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto at = static_cast<std::size_t>(round);
        const double own = stats.at(starter).round_p99_ms[at];
        bool lowest_here = true;
        for (const auto &[other, s] : stats) {
            lowest_here = lowest_here && (other == starter || own <= s.round_p99_ms[at]);
        }
        lowest += lowest_here;
    }
    return lowest;
}

// Rounds in which the library's p99 was at most `peer`'s; the starters ran
// one after the other in those rounds, so each is a fair pair.
int rounds_library_no_later(const std::map<const Starter *, Statistics> &stats, const Starter *peer,
                            int rounds)
{
    int no_later = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto at = static_cast<std::size_t>(round);
        no_later += stats.at(&kQuarvel).round_p99_ms[at] <= stats.at(peer).round_p99_ms[at];
    }
    return no_later;
}

void print_lateness_table(const std::map<const Starter *, Statistics> &stats, int rounds,
                          int pending)
{
    std::printf("\nLateness past a 20 ms delay, %d pending, %d interleaved rounds: the median "
                "time the starts took, all callbacks pooled, and each round's p50 and p99 as "
                "median [interquartile range] over the rounds.\n\n",
                pending, rounds);
    std::printf("| starter | %d starts took | median | p99 | per-round p50 | per-round p99 "
                "| lowest p99 | quarvel's p99 no later | early | lost |\n",
                pending);
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Starter *starter : kAllStarters) {
        const Statistics &s = stats.at(starter);
        const auto early = std::count_if(s.lateness_ms.begin(), s.lateness_ms.end(),
                                         [](double late) { return late < 0; });
        std::printf("| %s | %.1f ms | %.3f ms | %.3f ms |", starter->name,
                    percentile(s.round_starts_ms, 0.5), percentile(s.lateness_ms, 0.5),
                    percentile(s.lateness_ms, 0.99));
        print_spread(spread_of(s.round_p50_ms));
        print_spread(spread_of(s.round_p99_ms));
        std::printf(" %d of %d |", rounds_lowest(stats, starter, rounds), rounds);
        if (starter == &kQuarvel) {
            std::printf(" |");
        } else {
            std::printf(" %d of %d |", rounds_library_no_later(stats, starter, rounds), rounds);
        }
        std::printf(" %ld | %ld |\n", static_cast<long>(early), s.lost);
    }
}

}  // namespace

int run_timing(const std::string &data_dir)
{
    constexpr int kLatencyRounds = 400;
    // Enough rounds for the spread of each starter's per-round p99 to rank
    // the starters; about 20 s in all, as the timer's rounds take longest.
    constexpr int kLatenessRounds = 60;
    constexpr int kPending = 500;
    constexpr std::uint32_t kDelayMs = 20;

    std::map<const Starter *, Statistics> stats;
    settle_resident_threads();
    for (const Starter *starter : kAllStarters) {
        run_batch(*starter, 1, 0);  // warm-up
    }
    // Every starter once a round, in a new random order each round, so that
    // drift hits all alike and no starter always follows the same one.
    std::mt19937 random(12345);
    std::vector<const Starter *> order(std::begin(kAllStarters), std::end(kAllStarters));
    for (int round = 0; round < kLatencyRounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const Starter *starter : order) {
            const Batch batch = run_batch(*starter, 1, 0);
            auto &all = stats[starter].latency_ms;
            all.insert(all.end(), batch.late_ms.begin(), batch.late_ms.end());
            stats[starter].lost += batch.lost;
        }
    }
    for (int round = 0; round < kLatenessRounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const Starter *starter_in_order : order) {
            const Starter &starter = *starter_in_order;
            const Batch batch = run_batch(starter, kPending, kDelayMs);
            Statistics &s = stats[&starter];
            s.lateness_ms.insert(s.lateness_ms.end(), batch.late_ms.begin(), batch.late_ms.end());
            s.round_p50_ms.push_back(percentile(batch.late_ms, 0.5));
            s.round_p99_ms.push_back(percentile(batch.late_ms, 0.99));
            s.round_starts_ms.push_back(batch.starts_ms);
            s.lost += batch.lost;
        }
    }

    const double raw_latency = percentile(stats[&kRawPthread].latency_ms, 0.5);
    std::printf("\n| starter | latency at 0 ms: median | p99 | vs raw |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (const Starter *starter : kAllStarters) {
        const Statistics &s = stats[starter];
        const double median = percentile(s.latency_ms, 0.5);
        std::printf("| %s | %.1f us | %.1f us | %.2fx |\n", starter->name, median * 1000,
                    percentile(s.latency_ms, 0.99) * 1000, median / raw_latency);
    }
    print_lateness_table(stats, kLatenessRounds, kPending);
    for (const Starter *starter : kAllStarters) {
        const Statistics &s = stats[starter];

        std::string file = data_dir + "/lateness-";
        for (const char *c = starter->name; *c; ++c) {
            file += (*c == ' ' || *c == ':') ? '_' : *c;
        }
        if (std::FILE *out = std::fopen((file + ".dat").c_str(), "w")) {
            std::vector<double> sorted = s.lateness_ms;
            std::sort(sorted.begin(), sorted.end());
            // At most about 5000 points of the distribution, the last always:
            // as fine as the plot shows, and files that stay small in git.
            const std::size_t step = std::max<std::size_t>(1, sorted.size() / 5000);
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                if ((i + 1) % step == 0 || i + 1 == sorted.size()) {
                    std::fprintf(out, "%.4f %.5f\n", sorted[i],
                                 static_cast<double>(i + 1) / static_cast<double>(sorted.size()));
                }
            }
            std::fclose(out);
        }
    }
    return 0;
}

int run_scale(int workers)
{
    settle_resident_threads();
    for (const Starter *starter : {&kQuarvel, &kStdThread}) {
        wait_for_workers_to_end();
        // Heap-held, so that they can outlive callbacks that were lost.
        auto samples = std::make_unique<Sample[]>(static_cast<std::size_t>(workers));
        auto tasks_kept = std::make_unique<std::vector<Task>>(static_cast<std::size_t>(workers));
        std::vector<Task> &tasks = *tasks_kept;
        for (int i = 0; i < workers; ++i) {
            tasks[static_cast<std::size_t>(i)].callback = record_fire;
            tasks[static_cast<std::size_t>(i)].arg = &samples[static_cast<std::size_t>(i)];
            starter->prepare(tasks[static_cast<std::size_t>(i)]);
        }
        const Memory before = memory_now();
        // All wait for one instant well after the last start.
        const auto fire_at = Clock::now() + std::chrono::seconds(10);
        const auto started = Clock::now();
        for (Task &task : tasks) {
            task.delay_ms = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(fire_at - Clock::now())
                    .count());
            starter->start(task);
        }
        const double start_seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const int pending = thread_count() - resident_threads;
        const Memory during = memory_now();
        int ran_once = 0;
        bool all_came = true;
        for (int i = 0; i < workers; ++i) {
            all_came =
                wait_fired(samples[static_cast<std::size_t>(i)], fire_at + kLostAfter) && all_came;
        }
        all_came = wait_for_workers_to_end() && all_came;
        for (int i = 0; i < workers; ++i) {
            ran_once += samples[static_cast<std::size_t>(i)].runs.load() == 1;
        }
        std::printf("| %s | %d | %.2f s (%.1f us each) | %.1f KiB | %.1f KiB | %d of %d |\n",
                    starter->name, pending, start_seconds, start_seconds * 1e6 / workers,
                    (during.resident_kib - before.resident_kib) / workers,
                    (during.virtual_kib - before.virtual_kib) / workers, ran_once, workers);
        if (!all_came) {
            // Lost callbacks may still come, late: what they use stays.
            (void)samples.release();
            (void)tasks_kept.release();
            continue;
        }
        for (Task &task : tasks) {
            starter->release(task);
        }
    }
    return 0;
}

namespace {

// One library start and one raw start, each waited for until its worker has
// ended, so that every start finds the process in the same state. False if
// a callback or a worker's end did not come.
bool start_both(Task &library_task, Task &raw_task, Sample &sample)
{
    for (Task *task : {&raw_task, &library_task}) {
        sample.runs = 0;
        if (task == &library_task) {
            quarvel_StartThread(task->thread, 0);
        } else {
            raw_pthread_start(*task);
        }
        if (!wait_fired(sample, Clock::now() + kLostAfter) || !wait_for_workers_to_end()) {
            std::fprintf(stderr, "%s lost a callback\n",
                         task == &library_task ? kQuarvel.name : kRawPthread.name);
            return false;
        }
    }
    return true;
}

// The starts that callgrind counts (bench/count_instructions.sh collects only
// inside this function).
__attribute__((noinline)) bool counted_starts(Task &library_task, Task &raw_task, Sample &sample,
                                              int starts)
{
    for (int i = 0; i < starts; ++i) {
        if (!start_both(library_task, raw_task, sample)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int run_instruction_count(int starts)
{
    // Heap-held, so that a lost callback coming late finds them still there.
    struct Counted {
        Sample sample;
        Task library_task;
        Task raw_task;
    };
    auto counted = std::make_unique<Counted>();
    Task &library_task = counted->library_task;
    library_task.callback = record_fire;
    library_task.arg = &counted->sample;
    kQuarvel.prepare(library_task);
    counted->raw_task = library_task;
    // The first starts pay once for what the process then keeps: glibc's
    // stack cache, lazily computed sizes. They are not what a start costs.
    constexpr int kWarmUpStarts = 3;
    bool all_came = true;
    for (int i = 0; i < kWarmUpStarts && all_came; ++i) {
        all_came = start_both(library_task, counted->raw_task, counted->sample);
    }
    if (!all_came || !counted_starts(library_task, counted->raw_task, counted->sample, starts)) {
        (void)counted.release();
        return 1;
    }
    kQuarvel.release(library_task);
    return 0;
}

}  // namespace quarvel_bench
