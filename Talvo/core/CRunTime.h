#pragma once
// Named timing accumulators: made with a name (started now), Stop(name)
// adds the time since the entry's start, Start(name) starts it again,
// Report(name) gives the total as text ("<name>: <milliseconds> ms").

#include <chrono>
#include <map>
#include <string>

class CRunTime {
public:
    explicit CRunTime(const std::wstring& name);
    void Start(const std::wstring& name);
    void Stop(const std::wstring& name);
    std::wstring Report(const std::wstring& name) const;
    std::chrono::nanoseconds Total(const std::wstring& name) const;

private:
    struct Entry {
        std::chrono::steady_clock::time_point start;
        std::chrono::nanoseconds total{0};
        bool running = false;
    };
    std::map<std::wstring, Entry> m_entries;
};
