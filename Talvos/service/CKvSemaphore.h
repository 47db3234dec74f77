#pragma once
// A counting semaphore; the job executors count their queued jobs with it.
// It is an eventfd in semaphore mode: its handle is readable while the count
// is above 0, so a user can wait for it together with other handles (its stop
// event) with poll() and then take one count with TryTake().

#include <cstdint>
#include <mutex>

class CKvSemaphore {
public:
    // The name is not used on this platform (every semaphore of the server is
    // unnamed). When the system cannot create the semaphore the handle is -1
    // and every operation fails.
    CKvSemaphore(int32_t initialCount, int32_t maximumCount, const wchar_t* name = nullptr);
    virtual ~CKvSemaphore();

    CKvSemaphore(const CKvSemaphore&) = delete;
    CKvSemaphore& operator=(const CKvSemaphore&) = delete;

    // Raises the count by count; gives the count before the call. On failure
    // (a count below 1, the maximum would be passed, no semaphore) nothing
    // changes and the result is the count that was passed.
    int32_t Release(int32_t count);
    // Takes one count when one is there, without waiting; true when taken.
    bool TryTake();
    // Waits up to timeoutMs (0xFFFFFFFF: without limit, 0: only tries) for a
    // count and takes it; true when taken.
    bool Wait(uint32_t timeoutMs);

    // The descriptor to poll for POLLIN; -1 when creation failed.
    int GetHandle() const { return m_fd; }

private:
    int m_fd = -1;
    std::mutex m_mutex;   // keeps Release's check and count together
    int64_t m_count = 0;  // the count as Release sees it
    int64_t m_maximum = 0;
};
