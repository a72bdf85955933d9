// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Many records, many workers and several host threads at once: every
// successful start runs its callback exactly once, never early, and no
// callback holds up another.
#include "support/footprint.h"
#include "support/library_fixture.h"
#include "support/thread_limits.h"
#include "support/threads.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvel_test {
namespace {

using std::chrono::milliseconds;

// Under Wine, sanitizers and qemu-user every thread costs much more: the
// same loads, scaled down. Memcheck runs this native build's loads as they
// are, all but the 20,000-worker one, which tests/CMakeLists.txt leaves out.
#if defined(QUARVEL_EMULATED)
constexpr int kScaleDown = 20;
#elif defined(_WIN32) || defined(QUARVEL_SANITIZED)
constexpr int kScaleDown = 10;
#else
constexpr int kScaleDown = 1;
#endif

// Workers pending at once. On Windows every thread reserves the program's
// default stack (1 to 2 MiB) whatever size it starts with, and a 32-bit
// process has 2 GiB of address space in all. On Linux every worker's stack
// has the same 1 MiB of room, and a 32-bit process (4 GiB under a 64-bit
// kernel, 3 GiB under a 32-bit one) holds some 2,500 of them: 2,000 leave
// room for the rest of the program.
#if defined(_WIN32)
constexpr int kPendingWorkers = 400;
#else
constexpr int kPendingWorkers =
    sizeof(void *) == 4 ? std::min(2000, 20000 / kScaleDown) : 20000 / kScaleDown;
#endif

// Threads that the other tests running beside a load test may have; the load
// tests themselves never run beside each other.
constexpr long kThreadsBeside = 256;

// Skips the test, saying why, when the machine cannot give it `workers`
// threads at once.
#define SKIP_WITHOUT_ROOM_FOR(workers)                                                             \
    if (const std::string shortage = thread_shortage((workers) + kThreadsBeside);                  \
        !shortage.empty())                                                                         \
    GTEST_SKIP() << shortage

// Waits with `wait(timeout)` until it says that all have come. A busy
// machine may take minutes over thousands of workers, but they keep coming:
// gives up only when a whole kGenerousTimeout has passed without `left()`
// falling.
template <typename Wait, typename Left> bool wait_while_they_come(Wait wait, Left left)
{
    long last_left = left();
    while (!wait(kGenerousTimeout)) {
        const long now_left = left();
        if (now_left >= last_left) {
            return false;
        }
        last_left = now_left;
    }
    return true;
}

// Holds callbacks until the test opens it: the test's thread holds it shut
// as a writer, and each callback passes as a reader. Once it opens, every
// waiting callback goes on at once; a mutex and a condition variable would
// instead hand the mutex from one woken callback to the next, 20,000 times
// in a row, each waiting for a core on a busy machine.
class Gate {
public:
    Gate() { shut_.lock(); }
    void pass()
    {
        shut_.lock_shared();
        shut_.unlock_shared();
    }
    // On the thread that made the gate.
    void open()
    {
        if (!open_) {
            open_ = true;
            shut_.unlock();
        }
    }

private:
    std::shared_mutex shut_;
    bool open_ = false;
};

// One record and what became of it.
struct Job {
    ThreadObject *thread = nullptr;
    std::uint32_t delay_ms = 0;
    Clock::time_point started;
    Clock::time_point ran;
    std::atomic<int> runs{0};
    RunCounter *all_runs = nullptr;
    Gate *gate = nullptr;  // where the callback waits, if anywhere

    static void QUARVEL_CALL run(void *arg)
    {
        auto *job = static_cast<Job *>(arg);
        job->ran = Clock::now();
        if (job->gate != nullptr) {
            job->gate->pass();
        }
        job->runs.fetch_add(1);
        job->all_runs->add();
    }
};

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override { threads_before_ = settled_thread_count(); }

    // No callback stays at the gate. After a failure workers may still be
    // pending on the counter and the gate: leave them.
    void TearDown() override
    {
        gate_->open();
        if (HasFailure()) {
            (void)all_runs_.release();
            (void)gate_.release();
        }
    }

    std::vector<std::unique_ptr<Job>> make_jobs(int count)
    {
        std::vector<std::unique_ptr<Job>> jobs;
        for (int i = 0; i < count; ++i) {
            auto job = std::make_unique<Job>();
            job->thread = quarvel_NewThread();
            job->all_runs = all_runs_.get();
            quarvel_RegisterCallback(job->thread, Job::run, job.get());
            jobs.push_back(std::move(job));
        }
        return jobs;
    }

    static void start(Job &job, std::uint32_t delay_ms)
    {
        job.delay_ms = delay_ms;
        job.started = Clock::now();
        quarvel_StartThread(job.thread, delay_ms);
    }

    // Waits until `count` callbacks have run, while they keep coming.
    bool wait_for_runs(int count)
    {
        return wait_while_they_come(
            [&](std::chrono::milliseconds timeout) { return all_runs_->wait_for(count, timeout); },
            [&] { return static_cast<long>(count - all_runs_->count()); });
    }

    // Waits until the workers have ended, while they keep ending.
    bool wait_for_workers_to_end() const
    {
        return wait_while_they_come(
            [&](std::chrono::milliseconds timeout) {
                return wait_for_thread_count_at_most(threads_before_, timeout);
            },
            [&] { return static_cast<long>(thread_count() - threads_before_); });
    }

    // Every job ran exactly once and not early, and every worker has ended.
    // Jobs whose callbacks may still be pending are left alive.
    void expect_each_ran_once_in_time(std::vector<std::unique_ptr<Job>> &jobs)
    {
        const int expected = static_cast<int>(jobs.size());
        if (!wait_for_runs(expected)) {
            for (auto &job : jobs) {
                (void)job.release();
            }
            FAIL() << all_runs_->count() << " of " << expected << " callbacks ran";
        }
        EXPECT_TRUE(wait_for_workers_to_end())
            << thread_count() << " threads left, " << threads_before_ << " before";
        int early = 0;
        int not_once = 0;
        for (const auto &job : jobs) {
            not_once += job->runs.load() != 1;
            early += job->ran - job->started < milliseconds(job->delay_ms);
        }
        EXPECT_EQ(not_once, 0) << "callbacks lost or doubled";
        EXPECT_EQ(early, 0) << "callbacks ran early";
        EXPECT_EQ(all_runs_->count(), expected);
        for (auto &job : jobs) {
            quarvel_DeleteThread(job->thread);
        }
    }

    std::unique_ptr<RunCounter> all_runs_ = std::make_unique<RunCounter>();
    std::unique_ptr<Gate> gate_ = std::make_unique<Gate>();
    int threads_before_ = 0;
};

TEST_F(LoadTest, HostThreadsStartMixedDelaysEachRunsExactlyOnce)
{
    constexpr int kHostThreads = 8;
    const int per_host = 500 / kScaleDown;
    SKIP_WITHOUT_ROOM_FOR(kHostThreads * per_host);
    auto jobs = make_jobs(kHostThreads * per_host);

    std::vector<std::thread> hosts;
    for (int h = 0; h < kHostThreads; ++h) {
        hosts.emplace_back([&, h] {
            for (int i = 0; i < per_host; ++i) {
                start(*jobs[static_cast<std::size_t>(h * per_host + i)],
                      static_cast<std::uint32_t>((h * 7 + i) % 41));  // 0 to 40 ms
            }
        });
    }
    for (auto &host : hosts) {
        host.join();
    }
    expect_each_ran_once_in_time(jobs);
}

TEST_F(LoadTest, TwentyThousandPendingAllFireOnce)
{
    const int count = kPendingWorkers;
    SKIP_WITHOUT_ROOM_FOR(count);
    auto jobs = make_jobs(count);
    for (auto &job : jobs) {
        job->gate = gate_.get();
    }

    // The workers sleep towards one common instant, and every callback then
    // waits at the gate until all starts are done: all workers are alive
    // together however long the starts take on a busy machine. A start made
    // after that instant has a delay of 0 and waits at the gate too.
    const auto fire_at = Clock::now() + std::chrono::seconds(2);
    for (auto &job : jobs) {
        const auto left = std::chrono::duration_cast<milliseconds>(fire_at - Clock::now());
        start(*job, static_cast<std::uint32_t>(std::max<long long>(0, left.count())));
    }
    const int peak = thread_count();
    gate_->open();
    // Counted against the main thread alone, not the baseline: under an
    // emulator a thread joined just before the baseline was read can still
    // be listed then, and gone by now.
    if (peak != 0) {
        EXPECT_GE(peak, 1 + count) << "workers were not all alive together";
    }
    expect_each_ran_once_in_time(jobs);
}

// Each delete gives its record back to the C runtime's heap, which then
// holds no more than before the rounds: a delete that freed nothing would
// keep at least a record a round (two pointers and the delay, 12 bytes on
// 32-bit targets); the C runtime may keep a little for itself meanwhile.
TEST_F(LoadTest, CreateAndDeleteManyTimesWithoutStarting)
{
    const int cycles = 200000 / kScaleDown;
    constexpr long long kSmallestRecord = 2 * sizeof(void *) + sizeof(std::uint32_t);
    // A first round, so that what the C runtime sets up for it once is part
    // of the baseline.
    quarvel_DeleteThread(quarvel_NewThread());
    const long long heap_before = heap_bytes_in_use();
    int made = 0;
    for (int i = 0; i < cycles; ++i) {
        ThreadObject *thread = quarvel_NewThread();
        made += thread != nullptr;
        quarvel_DeleteThread(thread);
    }
    const long long heap_after = heap_bytes_in_use();
    EXPECT_EQ(made, cycles);
    if (const std::string tool = heap_unmeasured_by(); !tool.empty()) {
        GTEST_SKIP() << "records made and deleted, the heap not measured: " << tool;
    }
    std::printf("%d records made and deleted: the heap in use went from %lld to %lld bytes\n",
                cycles, heap_before, heap_after);
    EXPECT_LT(heap_after - heap_before, cycles * kSmallestRecord / 8)
        << "the heap kept records that were deleted";
}

// A callback that deletes its own record, many times over.
struct SelfDeletingJob {
    ThreadObject *thread;
    RunCounter *runs;
    static void QUARVEL_CALL run(void *arg)
    {
        auto *self = static_cast<SelfDeletingJob *>(arg);
        quarvel_DeleteThread(self->thread);
        self->runs->add();
    }
};

TEST_F(LoadTest, ManyCallbacksDeleteTheirOwnRecords)
{
    const int count = 2000 / kScaleDown;
    SKIP_WITHOUT_ROOM_FOR(count);
    auto jobs = std::make_unique<std::vector<SelfDeletingJob>>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto &job = (*jobs)[static_cast<std::size_t>(i)];
        job = {quarvel_NewThread(), all_runs_.get()};
        quarvel_RegisterCallback(job.thread, SelfDeletingJob::run, &job);
        quarvel_StartThread(job.thread, static_cast<std::uint32_t>(i % 2 == 0 ? 0 : 5));
    }
    if (!wait_for_runs(count)) {
        (void)jobs.release();  // callbacks may still be pending on them
        FAIL() << all_runs_->count() << " of " << count << " callbacks ran";
    }
    EXPECT_TRUE(wait_for_workers_to_end());
    EXPECT_EQ(all_runs_->count(), count);
}

// Blocks in its callback until the test lets it go.
struct Blocker {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    CallbackProbe entered;
    CallbackProbe left;

    static void QUARVEL_CALL run(void *arg)
    {
        auto *self = static_cast<Blocker *>(arg);
        CallbackProbe::record_run(&self->entered);
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->released_cv.wait(lock, [self] { return self->released; });
        }
        CallbackProbe::record_run(&self->left);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        released_cv.notify_all();
    }
};

class BlockingTest : public LibraryTest {};

TEST_F(BlockingTest, BlockedCallbackHoldsUpNoOtherRecord)
{
    auto blocker = std::make_unique<Blocker>();
    ThreadObject *blocking = new_thread();
    ThreadObject *prompt = new_thread();
    ThreadObject *delayed = new_thread();
    CallbackProbe &prompt_probe = new_probe();
    CallbackProbe &delayed_probe = new_probe();
    quarvel_RegisterCallback(blocking, Blocker::run, blocker.get());
    quarvel_RegisterCallback(prompt, CallbackProbe::record_run, &prompt_probe);
    quarvel_RegisterCallback(delayed, CallbackProbe::record_run, &delayed_probe);

    quarvel_StartThread(blocking, 0);
    ASSERT_TRUE(blocker->entered.wait_for_runs(1));
    quarvel_StartThread(prompt, 0);
    quarvel_StartThread(delayed, 50);

    const bool others_ran = prompt_probe.wait_for_runs(1) && delayed_probe.wait_for_runs(1);
    blocker->release();
    EXPECT_TRUE(others_ran) << "a blocked callback held up other records";
    if (!others_ran || !blocker->left.wait_for_runs(1)) {
        (void)blocker.release();
    }
}

}  // namespace
}  // namespace quarvel_test
