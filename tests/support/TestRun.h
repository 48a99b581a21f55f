#pragma once
// What a test program answers for its run, shared by every main.
#include <QByteArray>
#include <gtest/gtest.h>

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
