#include "service/CKvCriticalSection.h"
#include "service/CKvSemaphore.h"
#include "service/CReadWriteLock.h"
#include "service/CReadWriteLockGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <poll.h>

namespace {

// Runs fn on another thread and gives its result.
template <class F>
auto OnOtherThread(F fn) {
    return std::async(std::launch::async, fn).get();
}

// A thread that holds the lock shared until released.
class Reader {
public:
    explicit Reader(CReadWriteLock& lock) {
        std::promise<void> holding;
        auto held = holding.get_future();
        m_thread = std::thread([&lock, this, holding = std::move(holding)]() mutable {
            lock.LockShared(KV_INFINITE);
            holding.set_value();
            m_release.get_future().wait();
            lock.UnlockShared();
        });
        held.wait();
    }
    ~Reader() { Release(); }
    void Release() {
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

}  // namespace

TEST(CReadWriteLock, ExclusiveWithoutWaitOnIdleAndHeldLock) {
    CReadWriteLock lock;
    { CReadWriteLockGuard guard(lock, KV_LOCK_EXCLUSIVE, 0); }
    Reader reader(lock);
    try {
        CReadWriteLockGuard guard(lock, KV_LOCK_EXCLUSIVE, 0);
        FAIL() << "the exclusive hold was granted beside a reader";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Timeout expired while locking");
    }
    // Readers do not keep each other out.
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = lock.LockShared(0);
        if (taken) lock.UnlockShared();
        return taken;
    }));
    reader.Release();
    EXPECT_NO_THROW(CReadWriteLockGuard(lock, KV_LOCK_EXCLUSIVE, 0));
}

TEST(CReadWriteLock, TheExclusiveHolderReenters) {
    CReadWriteLock lock;
    ASSERT_TRUE(lock.LockExclusive(0));
    {
        CReadWriteLockGuard again(lock, KV_LOCK_EXCLUSIVE, 0);
        CReadWriteLockGuard shared(lock, KV_LOCK_SHARED, 0);
        EXPECT_FALSE(OnOtherThread([&] { return lock.LockShared(0); }));
    }
    // Still held once by this thread.
    EXPECT_FALSE(OnOtherThread([&] { return lock.LockExclusive(0); }));
    // Another thread cannot end this thread's hold.
    OnOtherThread([&] {
        lock.UnlockExclusive();
        return true;
    });
    EXPECT_FALSE(OnOtherThread([&] { return lock.LockShared(0); }));
    lock.UnlockExclusive();
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = lock.LockExclusive(0);
        if (taken) lock.UnlockExclusive();
        return taken;
    }));
}

TEST(CReadWriteLock, SharedHoldOfTheWriterOutlivesItsExclusiveHold) {
    CReadWriteLock lock;
    ASSERT_TRUE(lock.LockExclusive(0));
    ASSERT_TRUE(lock.LockShared(0));
    lock.UnlockExclusive();
    // Now an ordinary reader: other readers may enter, writers may not.
    EXPECT_FALSE(OnOtherThread([&] { return lock.LockExclusive(0); }));
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = lock.LockShared(0);
        if (taken) lock.UnlockShared();
        return taken;
    }));
    // A shared holder asking for the exclusive hold waits for itself.
    EXPECT_FALSE(lock.LockExclusive(0));
    lock.UnlockShared();
    EXPECT_TRUE(lock.LockExclusive(0));
    lock.UnlockExclusive();
}

TEST(CReadWriteLock, AWaitingWriterProceedsAfterTheLastReader) {
    CReadWriteLock lock;
    Reader first(lock);
    Reader second(lock);
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        lock.LockExclusive(KV_INFINITE);
        writing = true;
        lock.UnlockExclusive();
    });
    first.Release();
    EXPECT_FALSE(OnOtherThread([&] { return lock.LockExclusive(0); }));  // the second reader still holds it
    second.Release();
    writer.join();
    EXPECT_TRUE(writing);
}

TEST(CReadWriteLock, GuardWithAnotherModeHoldsNothing) {
    CReadWriteLock lock;
    CReadWriteLockGuard none(lock, 2, 0);
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = lock.LockExclusive(0);
        if (taken) lock.UnlockExclusive();
        return taken;
    }));
}

TEST(CKvSemaphore, CountsReleasesAndTakes) {
    CKvSemaphore semaphore(0, 10000000);
    ASSERT_GE(semaphore.GetHandle(), 0);
    EXPECT_FALSE(semaphore.Wait(0));
    EXPECT_EQ(semaphore.Release(3), 0);
    EXPECT_EQ(semaphore.Release(1), 3);
    pollfd fd = {semaphore.GetHandle(), POLLIN, 0};
    EXPECT_EQ(poll(&fd, 1, 0), 1);  // waitable together with other descriptors
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(i % 2 ? semaphore.TryTake() : semaphore.Wait(0)) << i;
    EXPECT_FALSE(semaphore.TryTake());
    EXPECT_EQ(poll(&fd, 1, 0), 0);

    CKvSemaphore small(1, 2);
    EXPECT_EQ(small.Release(5), 5);  // beyond the maximum: refused
    EXPECT_EQ(small.Release(0), 0);
    EXPECT_EQ(small.Release(1), 1);
    EXPECT_TRUE(small.Wait(0));
    EXPECT_TRUE(small.Wait(0));
    EXPECT_FALSE(small.Wait(0));

    CKvSemaphore broken(5, 1);  // an initial count above the maximum
    EXPECT_EQ(broken.GetHandle(), -1);
    EXPECT_EQ(broken.Release(1), 1);
    EXPECT_FALSE(broken.Wait(0));
}

TEST(CKvSemaphore, AWaiterWakesOnRelease) {
    CKvSemaphore semaphore(0, 10);
    std::thread waiter([&] { EXPECT_TRUE(semaphore.Wait(0xFFFFFFFFu)); });
    semaphore.Release(1);
    waiter.join();
    EXPECT_FALSE(semaphore.TryTake());
}

TEST(CKvCriticalSection, ReentrantAndTried) {
    KV_CRITICAL_SECTION section;
    ASSERT_EQ(InitCriticalSection(&section), &section);
    {
        CKvCriticalSection outer(&section);
        CKvCriticalSection inner(&section);
        EXPECT_TRUE(TryEnterCriticalSection(&section));
        LeaveCriticalSectionOf(&section);
        EXPECT_FALSE(OnOtherThread([&] { return TryEnterCriticalSection(&section); }));
    }
    EXPECT_TRUE(OnOtherThread([&] {
        const bool entered = TryEnterCriticalSection(&section);
        if (entered) LeaveCriticalSectionOf(&section);
        return entered;
    }));
    EnterCriticalSectionOf(&section);
    LeaveCriticalSectionOf(&section);
    DestroyCriticalSection(&section);
}
