#pragma once
// A control hosted in the result pane: its dispatch methods by id and the
// sink of its events by number. The software-configuration control answers
// dispatch ids 1 to 3 and raises events 1 and 2.

#include <cstdint>
#include <string>
#include <vector>

class CMyOcxEventSink {
public:
    virtual ~CMyOcxEventSink() = default;
    virtual void OnControlEvent(int32_t event) = 0;
};

class COcxHelperBase {
public:
    static constexpr int32_t kFirstDispatchId = 1;
    static constexpr int32_t kLastDispatchId = 3;

    virtual ~COcxHelperBase() = default;
    // Calls a dispatch method with text arguments; false for an id the
    // control does not offer or a failed call.
    virtual bool Invoke(int32_t dispatchId, const std::vector<std::wstring>& arguments, std::wstring& result) = 0;
    // Calls a dispatch method whose text arguments are buffers the control
    // may fill (passed by reference); by default they go as given and come
    // back unchanged.
    virtual bool InvokeByRef(int32_t dispatchId, std::vector<std::wstring>& arguments, std::wstring& result) {
        return Invoke(dispatchId, arguments, result);
    }
    void Advise(CMyOcxEventSink* sink) { m_sink = sink; }
    void Unadvise() { m_sink = nullptr; }

protected:
    // Hands an event of the control to the sink (events 1 and 2 only).
    void FireEvent(int32_t event) {
        if (m_sink && (event == 1 || event == 2)) m_sink->OnControlEvent(event);
    }

private:
    CMyOcxEventSink* m_sink = nullptr;
};
