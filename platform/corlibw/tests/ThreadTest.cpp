/*
 * Exercises threads, events, the critical section and the interlocked counters, mostly by running
 * small lambdas on a LambdaThread while the test thread watches. LambdaThread turns the Thread
 * hooks Initial, Run and Final into a configurable result, a stored body and a counter, so tests
 * can tell which hooks ran. State shared with a body is atomic, guarded or read after the wait for
 * the thread.
 */
#include "corlibw/CriticalSection.h"
#include "corlibw/Event.h"
#include "corlibw/Interlocked.h"
#include "corlibw/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <unistd.h>

namespace {

class LambdaThread : public Thread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body, bool initialOk = true)
        : Thread(L"test"), m_body(std::move(body)), m_initialOk(initialOk) {}
    // Stopping here, and not in the base destructor, matters: once this destructor has finished,
    // m_body is gone and the overrides no longer apply, so a thread still running would use dead
    // members.
    ~LambdaThread() override { Stop(); }
    std::atomic<int> finals{0};
    std::atomic<bool> ran{false};
    bool PauseFor(int ms) { return Pause(ms); }

protected:
    bool Initial() override { return m_initialOk; }
    void Run() override {
        ran = true;
        m_body(*this);
    }
    void Final() override { ++finals; }

private:
    std::function<void(LambdaThread&)> m_body;
    bool m_initialOk;
};

}  // namespace

TEST(ThreadTest, StopEndsAPausingBodyEarly) {
    // One pause lasts a minute, so ending within five seconds proves that Stop interrupts the
    // pause and doesn't merely wait for the next CheckStop.
    LambdaThread t([](LambdaThread& self) {
        while (!self.CheckStop()) self.PauseFor(60000);
    });
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.Start()) << "a running thread cannot start twice";
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.Stop(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.finals.load(), 1);
    EXPECT_EQ(t.GetException(), nullptr);
}

TEST(ThreadTest, StopWithTimeOutReportsABodyThatDoesNotEnd) {
    std::atomic<bool> release{false};
    LambdaThread t([&](LambdaThread&) {
        while (!release) usleep(1000);
    });
    ASSERT_TRUE(t.Start());
    // The body ignores the stop request, so the 50 ms run out and Stop returns false with the
    // thread still alive. The flag has to be set before the endless Wait below, or that wait would
    // not return.
    EXPECT_FALSE(t.Stop(50));
    release = true;
    EXPECT_TRUE(t.Wait(-1));
}

TEST(ThreadTest, KeepsTheExceptionThatEndedTheBody) {
    struct Case {
        std::function<void(LambdaThread&)> body;
        std::wstring text;
        int code;
    };
    // An Exception keeps its own code, while another standard exception has its text widened and
    // gets code -1.
    const Case cases[] = {
        {[](LambdaThread&) { throw Exception(L"broken", 7); }, L"broken", 7},
        {[](LambdaThread&) { throw std::runtime_error("std failure"); }, L"std failure", -1},
    };
    for (const auto& c : cases) {
        LambdaThread t(c.body);
        ASSERT_TRUE(t.Start());
        ASSERT_TRUE(t.Wait(5000));
        ASSERT_NE(t.GetException(), nullptr);
        EXPECT_EQ(t.GetException()->text(), c.text);
        EXPECT_EQ(t.GetException()->code(), c.code);
        EXPECT_EQ(t.finals.load(), 1) << "Final runs after a failed body";
    }
}

TEST(ThreadTest, InitialFalseSkipsTheBodyAndRestartWorks) {
    LambdaThread t([](LambdaThread&) {}, false);
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Wait(5000));
    EXPECT_FALSE(t.ran.load());
    // Reset makes the finished thread startable again. The final count of 2 also shows that Final
    // runs once per start even when Initial returned false.
    t.Reset();
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Wait(5000));
    EXPECT_EQ(t.finals.load(), 2);
}

TEST(EventTest, AutoAndManualReset) {
    Event autoEv(false, false);
    EXPECT_FALSE(autoEv.Wait(0));
    autoEv.Set();
    EXPECT_TRUE(autoEv.Wait(0));
    EXPECT_FALSE(autoEv.Wait(0)) << "the wait that took an automatic event resets it";

    Event manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter) {
    Event ev(false, false);
    LambdaThread t([&](LambdaThread& self) {
        // The pause lets the test thread reach its wait first. If it is late, the event stays set
        // until a wait takes it, so the result is the same.
        self.PauseFor(20);
        ev.Set();
    });
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(ev.Wait(5000));
    t.Stop();
}

TEST(EventTest, NamedEventIsSharedByName) {
    // The process id keeps parallel runs apart, and unlinking first clears what an earlier process
    // with the same id may have left.
    const std::wstring name = L"Global\\corlibw-test-" + std::to_wstring(getpid());
    Event::Unlink(name);
    EXPECT_FALSE(Event::Exists(name));
    // With the last argument true the event must exist already, so opening an absent name throws.
    EXPECT_THROW(Event(name, false, false, true), Exception);
    {
        Event owner(name, false, false, false);
        EXPECT_TRUE(Event::Exists(name));
        Event other(name, false, false, true);
        other.Set();
        other.Set();  // setting twice still wakes one waiter once
        EXPECT_TRUE(owner.Wait(1000));
        EXPECT_FALSE(owner.Wait(10));
    }
    Event::Unlink(name);
    EXPECT_FALSE(Event::Exists(name));
}

TEST(CriticalSectionTest, ReentrantAndTimedOutForOthers) {
    CriticalSection cs;
    CriticalSectionLock outer(cs);
    {
        CriticalSectionLock inner(cs, 0);
        EXPECT_TRUE(inner.Locked()) << "the holder takes it again";
    }
    // Starts as true so that a body that did not run fails the test. A second thread is needed
    // because the holder would simply enter again.
    std::atomic<bool> got{true};
    LambdaThread t([&](LambdaThread&) {
        CriticalSectionLock other(cs, 20);
        got = other.Locked();
    });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Wait(5000));
    EXPECT_FALSE(got.load());
}

TEST(InterlockedTest, CountsAcrossThreads) {
    volatile int32_t counter = 0;
    std::vector<std::unique_ptr<LambdaThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<LambdaThread>([&](LambdaThread&) {
            for (int k = 0; k < 10000; ++k) InterlockedIncrement(&counter);
        }));
        threads.back()->Start();
    }
    for (auto& t : threads) t->Wait();
    EXPECT_EQ(counter, 40000);
    // The exchange returns the value found, 4 * 10000 = 40000, and stores 5 because that equals
    // the comparand.
    EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 40000), 40000);
    EXPECT_EQ(counter, 5);
}
