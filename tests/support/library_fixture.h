// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// A test fixture that hands out thread objects and probes and releases them
// after the test. When a test has failed, a worker may still be pending on
// them, so they are then left alive rather than freed under its feet.
#ifndef QUARVEL_TEST_LIBRARY_FIXTURE_H
#define QUARVEL_TEST_LIBRARY_FIXTURE_H

#include "probe.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <memory>
#include <vector>

namespace quarvel_test {

class LibraryTest : public ::testing::Test {
protected:
    ThreadObject *new_thread()
    {
        ThreadObject *thread = quarvel_NewThread();
        EXPECT_NE(thread, nullptr);
        threads_.push_back(thread);
        return thread;
    }

    CallbackProbe &new_probe()
    {
        probes_.push_back(std::make_unique<CallbackProbe>());
        return *probes_.back();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (auto &probe : probes_) {
                (void)probe.release();
            }
            return;
        }
        for (ThreadObject *thread : threads_) {
            quarvel_DeleteThread(thread);
        }
    }

private:
    std::vector<ThreadObject *> threads_;
    std::vector<std::unique_ptr<CallbackProbe>> probes_;
};

}  // namespace quarvel_test

#endif
