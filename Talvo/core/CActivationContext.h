#pragma once
// The activation context of the console's windows. Qt's widgets take their
// style from the application, so there is no context to make: the object
// keeps the interface and the cookie rules (a deactivation without an
// active cookie does nothing) and changes nothing else.

#include <cstdint>
#include <string>

class CActivationContext {
public:
    CActivationContext(const std::wstring& module, int resourceId);
    // The form that activates at once.
    explicit CActivationContext(const std::wstring& moduleFileName);
    ~CActivationContext();
    CActivationContext(const CActivationContext&) = delete;
    CActivationContext& operator=(const CActivationContext&) = delete;

    void Activate();
    void Deactivate();
    uintptr_t Cookie() const { return m_cookie; }
    bool IsValid() const { return false; }

private:
    uintptr_t m_cookie = 0;
    bool m_activating = false;
};
