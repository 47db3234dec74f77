// The slow-down of repeated failed logins: the waits it hands out on a
// clock the test moves, and through the real listener from two addresses.

#include "sessions/CLoginBackoff.h"

#include "ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;
using Outcome = CLoginBackoff::Outcome;

class LoginBackoffClockTest : public ::testing::Test {
protected:
    CLoginBackoff::Clock::time_point now = CLoginBackoff::Clock::time_point() + 1000h;
    CLoginBackoff backoff{[this] { return now; }};

    // One whole attempt with its outcome; the wait it was given.
    std::chrono::seconds Attempt(uint32_t address, Outcome outcome) {
        const auto wait = backoff.BeginAttempt(address, L"10.0.0.1");
        backoff.EndAttempt(address, outcome);
        return std::chrono::duration_cast<std::chrono::seconds>(wait);
    }
};

TEST_F(LoginBackoffClockTest, AfterFiveFailuresEachAttemptWaitsTwiceAsLongUpToAMinute) {
    const std::chrono::seconds expected[] = {0s, 0s, 0s, 0s, 0s, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Attempt(1, Outcome::Refused), expected[i]) << i;
    EXPECT_EQ(Attempt(2, Outcome::Refused), 0s);  // another address is not slowed down
}

TEST_F(LoginBackoffClockTest, ARightPasswordResetsAndOldFailuresExpire) {
    for (int i = 0; i < 6; ++i) Attempt(1, Outcome::Refused);
    EXPECT_EQ(Attempt(1, Outcome::Accepted), 2s);  // checked after its wait, then reset
    EXPECT_EQ(Attempt(1, Outcome::Refused), 0s);

    for (int i = 0; i < 5; ++i) Attempt(3, Outcome::Refused);
    now += 9min;
    EXPECT_EQ(Attempt(3, Outcome::Refused), 1s);
    now += 61s;  // the first five are older than ten minutes now
    EXPECT_EQ(Attempt(3, Outcome::Unchecked), 0s);
    for (int i = 0; i < 3; ++i) Attempt(3, Outcome::Unchecked);  // not checked: no failure
    EXPECT_EQ(Attempt(3, Outcome::Refused), 0s);
}

TEST_F(LoginBackoffClockTest, AttemptsUnderWayCountAsFailures) {
    for (int i = 0; i < 5; ++i) Attempt(1, Outcome::Refused);
    const auto first = backoff.BeginAttempt(1, L"10.0.0.1");
    const auto second = backoff.BeginAttempt(1, L"10.0.0.1");
    EXPECT_EQ(first, std::chrono::seconds(1));
    EXPECT_EQ(second, std::chrono::seconds(2));
    backoff.EndAttempt(1, Outcome::Refused);
    backoff.EndAttempt(1, Outcome::Refused);
}

TEST(LoginBackoffTest, GuessingFromOneAddressDoesNotHoldUpAnother) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const auto wrongLogin = [&] {
        RawConnection raw(server.SyncPort(), "127.0.0.3");
        if (!raw.connected()) return -2;
        if (!raw.Post(Envelope(InitServer4Body(kAdminName, "guess")))) return -3;
        return FaultCodeOf(raw.ReadResponse());
    };
    {
        RawConnection probe(server.SyncPort(), "127.0.0.3");
        if (!probe.connected()) GTEST_SKIP() << "127.0.0.3 cannot be used as a source address here";
    }
    for (int i = 0; i < 7; ++i) ASSERT_EQ(wrongLogin(), 5) << i;  // the last two wait 1 s and 2 s
    EXPECT_TRUE(server.LogContains("failed logins from 127.0.0.3 within 10 minutes")) << server.Log();

    // The next guess waits 4 s; meanwhile another address logs in.
    std::atomic<bool> guessAnswered{false};
    std::atomic<int> guessFault{0};
    std::thread guess([&] {
        guessFault = wrongLogin();
        guessAnswered = true;
    });
    RawConnection other(server.SyncPort(), "127.0.0.4");
    ASSERT_TRUE(other.Post(Envelope(InitServer4Body(kAdminName, server.AdminPassword()))));
    const std::string answer = other.ReadResponse();
    EXPECT_FALSE(guessAnswered.load()) << "the other address waited for the guess";
    EXPECT_NE(ElementText(answer, "ulSessionID"), "") << answer;
    guess.join();
    EXPECT_EQ(guessFault.load(), 5);
    EXPECT_FALSE(server.LogContains("from 127.0.0.4 within"));
}

}  // namespace
