/*
 * Stands in for a window when none is shown: questions get fixed answers, and posted tasks wait
 * until Drain is called.
 */
#include "CListRootServices.h"

#include "corlibw/StringConv.h"

#include <cstdio>

CListRootServices::~CListRootServices() { m_password.assign(m_password.size(), L'\0'); }

// Answers 1 whichever buttons the flags ask for, and counts the box for BoxCount.
int CListRootServices::MessageBox(intptr_t, const std::wstring& text, const std::wstring&, unsigned) {
    ++m_boxes;
    std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    return 1;
}

void CListRootServices::PostToUiThread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

bool CListRootServices::RunLoginDialog(CStaticNode&, std::wstring&, std::wstring& login, std::wstring& password,
                                       bool& settingsChanged) {
    // Without a given login name the caller's own stays; the password is replaced regardless.
    if (!m_login.empty()) login = m_login;
    password = m_password;
    settingsChanged = false;
    return true;
}

void CListRootServices::Drain() {
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Run outside the lock, so a task may post more; Drain runs those too before it returns.
        task();
    }
}
