#pragma once
// What the console core asks of its host besides the snap-in interfaces:
// message boxes and handing work to the user-interface thread. The Qt window
// answers with real boxes and its event loop; the headless host with a
// scripted answer and a queue that its owner drains.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CStaticNode;

class IConsoleServices {
public:
    virtual ~IConsoleServices() = default;
    // The button pressed (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7). Called on
    // the user-interface thread.
    virtual int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;
    // Runs the task later on the user-interface thread; any thread may call.
    virtual void PostToUiThread(std::function<void()> task) = 0;
    // Runs the work (a server call) on a worker thread while the
    // user-interface thread waits in a local event loop until it is done:
    // the loop repaints, runs timers and posted tasks and takes the window
    // manager's events, but the user's input to the console's windows is
    // dropped. Called on the user-interface thread; an exception of the
    // work is thrown again there. A host without loop runs the work at once.
    virtual void RunWhileWaiting(const std::function<void()>& work) { work(); }
    // Whether the calling thread is the user-interface thread (a host
    // without threads of its own has only that one).
    virtual bool IsUiThread() const { return true; }
    // Shows the cursor (IDC_ARROW 32512, IDC_WAIT 32514) and answers the one
    // shown before (0 when the host shows none).
    virtual int SetCursor(int cursor) {
        const int previous = m_cursor;
        m_cursor = cursor;
        return previous;
    }
    // The host's main window (a QWidget), null without one.
    virtual void* MainWindow() { return nullptr; }
    // Whether the host has a window (dialogs are shown); without one the
    // host answers the login itself through RunLoginDialog.
    virtual bool HasWindow() const { return false; }
    // The login of a host without window: server, login name and password
    // in and out; false when there is nothing to log in with.
    virtual bool RunLoginDialog(CStaticNode& root, std::wstring& server, std::wstring& login, std::wstring& password,
                                bool& settingsChanged) = 0;

protected:
    int m_cursor = 0;
};

// The process's services (not owned); null until the host sets them.
void SetConsoleServices(IConsoleServices* services);
IConsoleServices* GetConsoleServices();

// A message box through the services; without services the box is logged
// and answered IDOK.
int ShowMessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags);

// While one lives on a worker thread, the message boxes of that thread (the
// server connection's error reports) are kept instead of shown, each
// answered IDOK; the UI thread shows them once the worker is done.
class CDeferredMessageBoxes {
public:
    struct Box {
        intptr_t owner;
        std::wstring text;
        std::wstring caption;
        unsigned flags;
    };
    CDeferredMessageBoxes();
    ~CDeferredMessageBoxes();
    CDeferredMessageBoxes(const CDeferredMessageBoxes&) = delete;
    CDeferredMessageBoxes& operator=(const CDeferredMessageBoxes&) = delete;
    // The boxes kept so far; the object keeps none after it.
    std::vector<Box> Take();
    // Shows kept boxes (on the UI thread).
    static void ShowAll(const std::vector<Box>& boxes);

private:
    friend int ShowMessageBox(intptr_t, const std::wstring&, const std::wstring&, unsigned);
    std::vector<Box> m_boxes;
    CDeferredMessageBoxes* m_outer;
};
