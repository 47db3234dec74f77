#include "CRunTime.h"

CRunTime::CRunTime(const std::wstring& name) { Start(name); }

void CRunTime::Start(const std::wstring& name) {
    Entry& entry = m_entries[name];
    entry.start = std::chrono::steady_clock::now();
    entry.running = true;
}

void CRunTime::Stop(const std::wstring& name) {
    const auto found = m_entries.find(name);
    if (found == m_entries.end() || !found->second.running) return;
    found->second.total += std::chrono::steady_clock::now() - found->second.start;
    found->second.running = false;
}

std::chrono::nanoseconds CRunTime::Total(const std::wstring& name) const {
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? std::chrono::nanoseconds(0) : found->second.total;
}

std::wstring CRunTime::Report(const std::wstring& name) const {
    return name + L": " + std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(Total(name)).count()) +
           L" ms";
}
