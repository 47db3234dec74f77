// The trim after a burst: requests close together give one trim, once they
// have stopped for the quiet time.

#include "sessions/CAllocatorTrim.h"

#include "ServerTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(AllocatorTrimTest, RequestsInABurstGiveOneTrimAfterTheQuietTime) {
    CAllocatorTrim trim(std::chrono::milliseconds(200));
    EXPECT_EQ(trim.Trims(), 0u);
    for (int i = 0; i < 20; ++i) trim.Request();
    ASSERT_TRUE(sessiontest::WaitFor([&] { return trim.Trims() == 1u; }, std::chrono::seconds(10)));
    trim.Request();
    ASSERT_TRUE(sessiontest::WaitFor([&] { return trim.Trims() == 2u; }, std::chrono::seconds(10)));
}

TEST(AllocatorTrimTest, AnEndBeforeTheQuietTimeDoesNotWait) {
    CAllocatorTrim trim(std::chrono::hours(1));
    trim.Request();
    // The destructor ends the thread at once; the pending trim is dropped.
}

}  // namespace
