// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What a host sees on its standard output: the two fixed lines for misuse,
// byte for byte, and nothing at all otherwise.
#include "support/capture.h"
#include "support/library_fixture.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quarvel_test {
namespace {

// A table of misuses drives one parameterised test: each row's lambda runs while stdout and stderr
// are captured, and the captured text must equal what the row expects. Two tests outside the table
// cover a correct life cycle, which must stay silent, and the position of a message among the
// program's own prints. Expected messages are kept with plain line feeds and pass through
// as_written before the comparison, which gives them the line ends that the capture holds on the
// platform.
const std::string kNullThread = "Thread object is NULL!\n";
const std::string kNoCallback = "Please register Callback before start thread\n";

struct MisuseCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // Misuses a thread object that the fixture made, with `probe` at hand.
    std::function<void(ThreadObject *fresh, CallbackProbe &probe)> misuse;
    std::string expected_out;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing row instead
// of the struct's raw bytes.
void PrintTo(const MisuseCase &c, std::ostream *os)
{
    *os << c.name;
}

const MisuseCase kMisuseCases[] = {
    {"DeleteNull", [](ThreadObject *, CallbackProbe &) { quarvel_DeleteThread(nullptr); },
     kNullThread},
    {"RegisterOnNull",
     [](ThreadObject *, CallbackProbe &probe) {
         quarvel_RegisterCallback(nullptr, CallbackProbe::record_run, &probe);
     },
     kNullThread},
    {"RegisterNullCallbackOnNull",
     [](ThreadObject *, CallbackProbe &) { quarvel_RegisterCallback(nullptr, nullptr, nullptr); },
     kNullThread},
    {"StartNull", [](ThreadObject *, CallbackProbe &) { quarvel_StartThread(nullptr, 0); },
     kNullThread},
    {"StartNullWithDelay",
     [](ThreadObject *, CallbackProbe &) { quarvel_StartThread(nullptr, 1000); }, kNullThread},
    {"StartWithoutCallback",
     [](ThreadObject *fresh, CallbackProbe &) { quarvel_StartThread(fresh, 0); }, kNoCallback},
    {"StartWithoutCallbackLongestDelay",
     [](ThreadObject *fresh, CallbackProbe &) { quarvel_StartThread(fresh, UINT32_MAX); },
     kNoCallback},
    {"StartAfterNullCallbackClearedRegistration",
     [](ThreadObject *fresh, CallbackProbe &probe) {
         quarvel_RegisterCallback(fresh, CallbackProbe::record_run, &probe);
         // The argument stays non-null, so the refusal below shows that a null callback is enough
         // to clear the registration.
         quarvel_RegisterCallback(fresh, nullptr, &probe);
         quarvel_StartThread(fresh, 0);
     },
     kNoCallback},
    {"EachMisuseItsOwnLine",
     [](ThreadObject *fresh, CallbackProbe &) {
         // The same refusal before and after another message shows that a line is printed for each
         // call, not once per object.
         quarvel_StartThread(fresh, 5);
         quarvel_DeleteThread(nullptr);
         quarvel_StartThread(fresh, 5);
     },
     kNoCallback + kNullThread + kNoCallback},
};

class MisuseTest : public LibraryTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(MisuseTest, PrintsItsLineOnStdoutAndNothingElse)
{
    ThreadObject *fresh = new_thread();
    CallbackProbe &probe = new_probe();

    const CapturedOutput captured = capture_output([&] { GetParam().misuse(fresh, probe); });

    EXPECT_EQ(captured.out, as_written(GetParam().expected_out));
    EXPECT_EQ(captured.err, "");
    EXPECT_EQ(probe.runs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, MisuseTest, ::testing::ValuesIn(kMisuseCases),
                         [](const auto &info) { return std::string(info.param.name); });

class QuietTest : public LibraryTest {};

TEST_F(QuietTest, CorrectUsePrintsNothing)
{
    CallbackProbe &probe = new_probe();
    const CapturedOutput captured = capture_output([&] {
        ThreadObject *thread = quarvel_NewThread();
        quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);
        quarvel_StartThread(thread, 0);
        // A failed assertion returns from the lambda only, so capture_output still puts the
        // streams back.
        ASSERT_TRUE(probe.wait_for_runs(1));
        quarvel_RegisterCallback(thread, nullptr, nullptr);
        quarvel_DeleteThread(thread);
    });
    EXPECT_EQ(captured.out, "");
    EXPECT_EQ(captured.err, "");
}

TEST_F(QuietTest, MessageKeepsItsPlaceAmongTheHostsOwnPrintf)
{
    const CapturedOutput captured = capture_output([] {
        std::printf("before\n");
        // The first line may still sit in stdout's buffer here, so a message written past that
        // buffer would come out ahead of it.
        quarvel_DeleteThread(nullptr);
        std::printf("after\n");
    });
    EXPECT_EQ(captured.out, as_written("before\n" + kNullThread + "after\n"));
}

}  // namespace
}  // namespace quarvel_test
