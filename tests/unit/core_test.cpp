// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The core against a recording platform: exactly which thread it asks for,
// which sleeps its worker makes, and what a refused or failed start leaves in
// the record. The worker is run by hand, as a started thread would run it.
#include "fake_platform.h"

#include "thread_object.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarvel_test {
namespace {

struct CallLog {
    std::vector<void *> args;
    static void QUARVEL_CALL note(void *arg) { static_cast<CallLog *>(arg)->args.push_back(arg); }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_platform::reset();
        thread_ = quarvel_NewThread();
        ASSERT_NE(thread_, nullptr);
    }
    void TearDown() override { quarvel_DeleteThread(thread_); }

    fake_platform::Requests &asked() { return fake_platform::requests(); }

    ThreadObject *thread_ = nullptr;
    CallLog log_;
};

TEST_F(CoreTest, NewRecordStartsNothingUntilACallbackIsRegistered)
{
    quarvel_StartThread(thread_, 10);

    EXPECT_EQ(asked().printed, "Please register Callback before start thread\n");
    EXPECT_TRUE(asked().threads.empty());

    quarvel_RegisterCallback(thread_, CallLog::note, &log_);
    quarvel_StartThread(thread_, 10);

    EXPECT_EQ(asked().threads.size(), 1U);
}

TEST_F(CoreTest, StartAsksForOneThreadOnTheRecordWithTheWorkerStack)
{
    quarvel_RegisterCallback(thread_, CallLog::note, &log_);
    quarvel_StartThread(thread_, 1234);

    ASSERT_EQ(asked().threads.size(), 1U);
    EXPECT_EQ(asked().threads[0].record, thread_);
    // The one place where the exact request shows: the real stack tests see
    // only what the platform made of it, after its rounding.
    EXPECT_EQ(asked().threads[0].stack_size, 32776U);
    EXPECT_EQ(asked().printed, "");
    EXPECT_TRUE(asked().sleeps.empty()) << "the caller's thread slept";
    EXPECT_TRUE(log_.args.empty()) << "the callback ran on the caller's thread";
}

TEST_F(CoreTest, RefusedThreadLeavesTheRegistrationForALaterStart)
{
    quarvel_RegisterCallback(thread_, CallLog::note, &log_);
    quarvel_StartThread(thread_, 77);  // the platform asks for a thread and never runs it

    quarvel_StartThread(thread_, 5);
    ASSERT_EQ(asked().threads.size(), 2U);
    quarvel::ThreadRoutine(asked().threads[1].record);

    EXPECT_EQ(asked().sleeps, std::vector<std::uint32_t>{5});
    EXPECT_EQ(log_.args, std::vector<void *>{&log_});
    EXPECT_EQ(asked().printed, "");
}

// Only a worker that has not yet begun can see the delay a refused start
// might leave in the record: a later start writes its own over it. So the
// worker of an earlier start is run here after the refused one, as a
// scheduler could run it late.
TEST_F(CoreTest, RefusedStartLeavesThePendingWorkersDelay)
{
    quarvel_RegisterCallback(thread_, CallLog::note, &log_);
    quarvel_StartThread(thread_, 5);
    quarvel_RegisterCallback(thread_, nullptr, &log_);
    quarvel_StartThread(thread_, 999);  // refused: no callback
    quarvel_RegisterCallback(thread_, CallLog::note, &log_);

    EXPECT_EQ(asked().printed, "Please register Callback before start thread\n");
    ASSERT_EQ(asked().threads.size(), 1U) << "the refused start asked for a thread";
    quarvel::ThreadRoutine(asked().threads[0].record);
    EXPECT_EQ(asked().sleeps, std::vector<std::uint32_t>{5})
        << "the refused start stored its delay";
}

TEST_F(CoreTest, NullThreadAsksForNothing)
{
    quarvel_StartThread(nullptr, 10);
    quarvel_RegisterCallback(nullptr, CallLog::note, &log_);
    quarvel_DeleteThread(nullptr);

    EXPECT_EQ(asked().printed,
              "Thread object is NULL!\nThread object is NULL!\nThread object is NULL!\n");
    EXPECT_TRUE(asked().threads.empty());
}

struct WorkerCase {
    std::uint32_t delay_ms;
    std::vector<std::uint32_t> sleeps;
};

void PrintTo(const WorkerCase &c, std::ostream *os)
{
    *os << c.delay_ms << " ms";
}

class WorkerTest : public CoreTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(WorkerTest, SleepsOnceForTheDelayThenCallsBack)
{
    quarvel_RegisterCallback(thread_, CallLog::note, &log_);
    quarvel_StartThread(thread_, GetParam().delay_ms);
    ASSERT_EQ(asked().threads.size(), 1U);

    quarvel::ThreadRoutine(asked().threads[0].record);

    EXPECT_EQ(asked().sleeps, GetParam().sleeps);
    EXPECT_EQ(log_.args, std::vector<void *>{&log_});
}

INSTANTIATE_TEST_SUITE_P(Delays, WorkerTest,
                         ::testing::Values(WorkerCase{0, {}},  // not even a sleep of zero
                                           WorkerCase{1, {1}}, WorkerCase{1000, {1000}},
                                           WorkerCase{UINT32_MAX, {UINT32_MAX}}),
                         [](const auto &info) {
                             return std::to_string(info.param.delay_ms) + "ms";
                         });

TEST_F(CoreTest, WorkerWithoutRecordOrCallbackDoesNothing)
{
    quarvel::ThreadRoutine(nullptr);
    quarvel::ThreadRoutine(thread_);  // nothing registered

    EXPECT_TRUE(asked().sleeps.empty());
    EXPECT_EQ(asked().printed, "");
}

// The record's bytes in hex, for a failure message.
std::string hex_bytes(const void *at, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const unsigned char *>(at)[i];
        text += i == 0 ? "" : " ";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Once its callback has begun, the record is the host's again: the callback
// may delete it or fill it with something else. Here the callback writes a
// sentinel over every byte, and either keeps the record or deletes it then.
// A kept record must hold nothing but the sentinel once the worker is done:
// a worker that wrote anything to it afterwards, even a field's old value
// back, shows on every target. A deleted one is for the sanitizer and
// memcheck runs, which report any touch of freed memory.
TEST_F(CoreTest, WorkerLeavesTheRecordAloneOnceTheCallbackHasBegun)
{
    constexpr unsigned char kSentinel = 0xA5;
    struct Poisoner {
        ThreadObject *thread;
        bool deletes;
        int calls = 0;
        static void QUARVEL_CALL run(void *arg)
        {
            auto *self = static_cast<Poisoner *>(arg);
            ++self->calls;
            std::memset(static_cast<void *>(self->thread), kSentinel, sizeof(ThreadObject));
            if (self->deletes) {
                quarvel_DeleteThread(self->thread);
            }
        }
    };
    ThreadObject *kept = quarvel_NewThread();
    ThreadObject *doomed = quarvel_NewThread();
    Poisoner keeper{kept, false};
    Poisoner deleter{doomed, true};
    quarvel_RegisterCallback(kept, Poisoner::run, &keeper);
    quarvel_RegisterCallback(doomed, Poisoner::run, &deleter);
    quarvel_StartThread(kept, 0);
    quarvel_StartThread(doomed, 0);

    quarvel::ThreadRoutine(kept);
    quarvel::ThreadRoutine(doomed);

    EXPECT_EQ(keeper.calls, 1);
    EXPECT_EQ(deleter.calls, 1);
    unsigned char sentinels[sizeof(ThreadObject)];
    std::memset(sentinels, kSentinel, sizeof sentinels);
    EXPECT_EQ(hex_bytes(kept, sizeof(ThreadObject)), hex_bytes(sentinels, sizeof sentinels))
        << "the worker wrote to the record after its callback had begun";
    quarvel_DeleteThread(kept);
}

}  // namespace
}  // namespace quarvel_test
