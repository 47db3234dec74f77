#pragma once
// The wait of the console's user-interface thread for work on a worker
// thread (a server call): a local event loop that repaints, runs timers and
// posted work and takes the window manager's events, while the user's input
// to the console's windows (mouse, keys, wheel, shortcuts, context menus,
// drag and drop, touch and closing a window) is dropped: the user acts again
// once the answer is shown. A modal window that opens during the wait (a
// message box of posted work) takes its input as usual.
//
// Header only: the host program and the tests compile it with the window.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

class CWaitEventLoop : public QObject {
public:
    // Runs the work and waits for it; an exception of the work is thrown
    // again here. Off the user-interface thread, or when no thread can be
    // started, the work runs at once.
    static void Run(const std::function<void()>& work);
    // Whether the calling thread is the application's (the UI thread).
    static bool IsUiThread();
    // How many waits run now (nested ones counted).
    static int Depth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWaitEventLoop();
    // Whether the object lies in a modal window opened during the wait.
    bool InNewModalWindow(QObject* watched) const;

    QWidget* m_modalAtStart;
};

namespace waitloop {

inline int g_depth = 0;

inline bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: return true;
    default: return false;
    }
}

}  // namespace waitloop

inline CWaitEventLoop::CWaitEventLoop() : m_modalAtStart(QApplication::activeModalWidget()) {}

inline bool CWaitEventLoop::IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

inline int CWaitEventLoop::Depth() { return waitloop::g_depth; }

inline void CWaitEventLoop::Run(const std::function<void()>& work) {
    if (!IsUiThread()) {
        work();
        return;
    }
    CWaitEventLoop filter;
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    QCoreApplication::instance()->installEventFilter(&filter);
    ++waitloop::g_depth;
    // A quit posted before the loop runs ends it at its first turn; one
    // still queued goes with the loop.
    if (!done) loop.exec();
    --waitloop::g_depth;
    QCoreApplication::instance()->removeEventFilter(&filter);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

inline bool CWaitEventLoop::InNewModalWindow(QObject* watched) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_modalAtStart) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && (widget == modal || modal->isAncestorOf(widget));
}

inline bool CWaitEventLoop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        if (InNewModalWindow(watched)) return false;
        // Taken by the focus widget, so that no shortcut fires; the key
        // itself is dropped below.
        event->accept();
        return true;
    }
    if (type == QEvent::Close) {
        // The user's or the window manager's close; the program's own (a
        // dialog that ends) goes through.
        if (!event->spontaneous() || !watched->isWidgetType() || InNewModalWindow(watched)) return false;
        event->ignore();
        return true;
    }
    if (!waitloop::IsUserInput(type)) return false;
    // A window's input reaches its widgets, where it is dropped; shortcuts
    // go to actions, which are no widgets.
    if (!watched->isWidgetType() && type != QEvent::Shortcut) return false;
    return !InNewModalWindow(watched);
}
