/*
 * Implements events in two ways, chosen by whether m_sem is set. Unnamed events keep a flag under
 * a mutex and wake waiters through a condition variable. Named ones use a semaphore, where a count
 * above zero means set and a successful wait takes one count away. Set, Reset and Wait therefore
 * test m_sem first.
 */
#include "corlibw/Event.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

// sem_timedwait wants an absolute CLOCK_REALTIME time with nanoseconds below one second. With 1500
// ms added to a clock at 0.7 s, the nanoseconds reach 1.2 billion, so one second is carried over.
timespec Deadline(int ms) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace

Event::Event(bool manualReset, bool initialState) : m_manual(manualReset), m_state(initialState) {}

std::string Event::SystemName(const std::wstring& name) {
    // POSIX names are "/" plus one component; keep letters, digits and a few
    // marks, map the rest, so that Windows-style names ("Global\\X") work.
    std::string out = "/orlani.";
    // "Global\X" becomes "/orlani.Global_X"; a character outside ASCII gives one underscore for
    // each of its UTF-8 bytes.
    for (char c : WideToUtf8(name)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        out += keep ? c : '_';
    }
    if (out.size() > 250) out.resize(250);
    return out;
}

Event::Event(const std::wstring& name, bool manualReset, bool initialState, bool openExisting) : m_manual(manualReset) {
    const std::string sys = SystemName(name);
    if (openExisting) {
        m_sem = sem_open(sys.c_str(), 0);
    } else {
        // Without O_EXCL an existing semaphore is opened with its present count, and initialState
        // matters just when a new one is made.
        m_sem = sem_open(sys.c_str(), O_CREAT, 0660, initialState ? 1u : 0u);
    }
    if (m_sem == SEM_FAILED) {
        m_sem = nullptr;
        throw Exception(L"Cannot open event " + name + L": " + Utf8ToWide(std::strerror(errno)), errno);
    }
}

Event::~Event() {
    if (m_sem) sem_close(m_sem);
}

void Event::Set() {
    if (m_sem) {
        int value = 0;
        // A positive count already means set; another post would let one more wait through.
        if (sem_getvalue(m_sem, &value) == 0 && value > 0) return;
        sem_post(m_sem);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = true;
    }
    // A manual event lets all waiters pass, while an automatic one is used up by the first, so
    // waking one is enough.
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset() {
    if (m_sem) {
        while (sem_trywait(m_sem) == 0) {
        }
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = false;
}

bool Event::Wait(int ms) {
    if (m_sem) {
        int rc;
        if (ms < 0) {
            do {
                rc = sem_wait(m_sem);
            } while (rc != 0 && errno == EINTR);
        } else {
            const timespec ts = Deadline(ms);
            do {
                // The deadline is absolute, so retrying after a signal does not lengthen the wait.
                rc = sem_timedwait(m_sem, &ts);
            } while (rc != 0 && errno == EINTR);
        }
        if (rc != 0) return false;
        if (m_manual) sem_post(m_sem);  // a manual event stays set for the others
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_state; };
    if (ms < 0) {
        // The predicate covers both an event set before the wait began and a spurious wake-up.
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return false;
    }
    // The mutex is still held here, so no second waiter can see the same flag.
    if (!m_manual) m_state = false;
    return true;
}

bool Event::Exists(const std::wstring& name) {
    sem_t* s = sem_open(SystemName(name).c_str(), 0);
    if (s == SEM_FAILED) return false;
    sem_close(s);
    return true;
}

void Event::Unlink(const std::wstring& name) { sem_unlink(SystemName(name).c_str()); }
