/*
 * Runs one body at a time on a std::thread and shows its end in two ways: m_running for polling,
 * m_doneEvent for waiting. Stopping is cooperative: m_stop and m_stopEvent only inform the body,
 * which has to look at CheckStop or Pause. An ended body still leaves a std::thread to be joined.
 */
#include "corlibw/Thread.h"

#include <chrono>

Thread::Thread(std::wstring name) : m_name(std::move(name)) {}

Thread::~Thread() {
    m_stop = true;
    m_stopEvent.Set();
    Join();
}

bool Thread::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running.load()) return false;
    // Assigning over a std::thread that is still joinable would terminate the process. Joining
    // under the lock works here because a body takes m_mutex only before it clears m_running.
    if (m_thread.joinable()) m_thread.join();
    m_stop = false;
    m_stopEvent.Reset();
    m_doneEvent.Reset();
    m_exception.reset();
    // Set before the thread exists, so a body that ends at once cannot have its false overwritten.
    m_running = true;
    try {
        m_thread = std::thread([this] { Body(); });
    } catch (const std::system_error&) {
        m_running = false;
        m_doneEvent.Set();
        return false;
    }
    return true;
}

void Thread::Body() {
    try {
        if (Initial()) Run();
    } catch (const Exception& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exception = std::make_unique<Exception>(e);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exception = std::make_unique<Exception>(Utf8ToWide(e.what()), -1);
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exception = std::make_unique<Exception>(L"unknown exception in thread " + m_name, -1);
    }
    try {
        Final();
    } catch (...) {
        // Final must not take the process down; the body's exception stays.
    }
    // Cleared before the event is set, so a caller that Wait releases finds IsRunning false.
    m_running = false;
    m_doneEvent.Set();
}

void Thread::SignalStop() {
    m_stop = true;
    m_stopEvent.Set();
}

bool Thread::Stop(int ms) {
    SignalStop();
    return Wait(ms);
}

bool Thread::Wait(int ms) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) return true;
        // A thread cannot join itself, so a call from the body returns false at once instead of
        // waiting.
        if (m_thread.get_id() == std::this_thread::get_id()) return !m_running.load();
    }
    if (!m_doneEvent.Wait(ms)) return false;
    Join();
    return true;
}

void Thread::Join() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool Thread::IsRunning() const { return m_running.load(); }

void Thread::Reset() {
    if (m_running.load()) return;
    Join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_stopEvent.Reset();
    m_exception.reset();
}

bool Thread::Pause(int ms) {
    if (m_stop.load()) return true;
    return m_stopEvent.Wait(ms);
}

// The exception stays owned by this object; the pointer holds until the next Start, Reset or
// destruction.
const Exception* Thread::GetException() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exception.get();
}
