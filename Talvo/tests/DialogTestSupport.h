#pragma once
// Support of the dialog tests on the offscreen platform: the one
// application object, controls found by their id, and work done on a modal
// window once it runs (the event loop is driven until it is there).

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

inline QApplication& DialogTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

template <class T>
T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// Once a modal window of that class runs (checked on each turn of the event
// loop, at most "turns" times), hands it to the action. The flag tells
// whether it was found.
template <class T>
void WhenModal(std::function<void(T&)> action, bool* found = nullptr, int turns = 5000) {
    auto* timer = new QTimer();
    auto left = std::make_shared<int>(turns);
    if (found) *found = false;
    QObject::connect(timer, &QTimer::timeout, [timer, left, action, found] {
        if (auto* window = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (found) *found = true;
            action(*window);
            return;
        }
        if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(0);
}
