/*
 * Checks that the retry delay doubles from 1000 until the 10000 cap replaces 16000, holds there,
 * and restarts at 1000 after Reset.
 */
#include <gtest/gtest.h>

#include "ui/retry_backoff.h"

namespace {

TEST(RetryBackoffTest, DoublesUpToTheCapAndStartsOverAfterAReset) {
    RetryBackoff backoff(1000, 10000);
    const UINT expected[] = {1000, 2000, 4000, 8000, 10000, 10000, 10000};
    for (UINT delay : expected) EXPECT_EQ(backoff.NextDelayMs(), delay);
    backoff.Reset();
    EXPECT_EQ(backoff.NextDelayMs(), 1000u);
    EXPECT_EQ(backoff.NextDelayMs(), 2000u);
}

}  // namespace
