#include "service/CKvSemaphore.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CKvSemaphore::CKvSemaphore(int32_t initialCount, int32_t maximumCount, const wchar_t*) {
    if (initialCount < 0 || maximumCount < 1 || initialCount > maximumCount) return;
    m_fd = ::eventfd(static_cast<unsigned>(initialCount), EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0) return;
    m_count = initialCount;
    m_maximum = maximumCount;
}

CKvSemaphore::~CKvSemaphore() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int32_t CKvSemaphore::Release(int32_t count) {
    if (m_fd < 0 || count < 1) return count;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count + count > m_maximum) return count;
    const uint64_t add = static_cast<uint64_t>(count);
    if (::write(m_fd, &add, sizeof add) != static_cast<ssize_t>(sizeof add)) return count;
    const int64_t previous = m_count;
    m_count += count;
    return static_cast<int32_t>(previous);
}

bool CKvSemaphore::TryTake() {
    if (m_fd < 0) return false;
    uint64_t one = 0;
    // In semaphore mode a read takes exactly one count; with none it fails
    // with EAGAIN (another waiter may have been quicker).
    if (::read(m_fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_count;
    return true;
}

bool CKvSemaphore::Wait(uint32_t timeoutMs) {
    if (m_fd < 0) return false;
    using Clock = std::chrono::steady_clock;
    const bool unlimited = timeoutMs == 0xFFFFFFFFu;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        if (TryTake()) return true;
        int wait = -1;
        if (!unlimited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            wait = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
        }
        pollfd fd = {m_fd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, wait);
        if (ready < 0 && errno != EINTR) return false;
    }
}
