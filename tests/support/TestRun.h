#pragma once
// What a test program answers for its run, shared by every main.
#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

// A run told the skip code (ctest shows it as skipped) answers it when one case
// at least skipped and none failed, so that a skipped case never counts as
// passed; a failure always answers failure.
inline int answerForRun(int result) {
    const QByteArray skipCode = qgetenv("LUMISK_TEST_SKIP_CODE");
    if (result == 0 && !skipCode.isEmpty() &&
        ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skipCode.toInt();
    return result;
}

// A run still going after LUMISK_TEST_TIME_LIMIT seconds (set a little below
// ctest's time-out, which kills without a word) writes where each of its
// threads stands, through gdb when there is one, and aborts: a hang seen once
// on a busy machine is read from the log instead of guessed at. The watch
// lasts to the process's very end, its static objects' destruction included.
inline void limitRunTime() {
    const int seconds = qEnvironmentVariableIntValue("LUMISK_TEST_TIME_LIMIT");
    if (seconds <= 0)
        return;
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "\nThe run is still going after %d s; its threads stand here:\n",
                     seconds);
        std::fflush(stderr);
        // gdb, a child of this process, may look at its parent.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        const std::string command = "gdb -batch -nx -p " + std::to_string(getpid()) +
                                    " -ex 'thread apply all bt' 1>&2 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "(gdb could not show them)\n");
        std::abort();
    }).detach();
}
