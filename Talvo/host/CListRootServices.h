#pragma once
// The services of the window-less listing: boxes go to standard error, the
// login dialog is answered with the given login name and password, work for
// the user-interface thread waits in a queue that Drain runs.

#include "IConsoleServices.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>

class CListRootServices : public IConsoleServices {
public:
    CListRootServices(std::wstring login, std::wstring password)
        : m_login(std::move(login)), m_password(std::move(password)) {}
    ~CListRootServices() override;

    int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) override;
    void PostToUiThread(std::function<void()> task) override;
    bool RunLoginDialog(CStaticNode& root, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool& settingsChanged) override;

    void Drain();
    int BoxCount() const { return m_boxes; }

private:
    std::wstring m_login;
    std::wstring m_password;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    int m_boxes = 0;
};
