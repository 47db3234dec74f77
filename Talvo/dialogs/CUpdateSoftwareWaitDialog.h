#pragma once
// The small modal dialog shown while the server updates the software
// repository: one package (UpdateSoftware with its software id) or every
// package (UpdateAll). The server call runs on a worker thread that makes
// that call and nothing else; meanwhile the progress bar (324) cycles from
// 0 to 100 and starts again, OK (1) stays disabled, and neither Escape nor
// closing the window ends the dialog. The end of the call comes back to the
// user-interface thread, which joins the worker, enables OK, fills the bar
// at the next tick and says once that the update is done (or shows the
// failure). The worker is always joined before the dialog returns.

#include "CMMCDialogs.h"

#include <atomic>
#include <cstdint>
#include <thread>

class CServerConnection;
class QProgressBar;
class QPushButton;
class QTimer;

class CUpdateSoftwareWaitDialog : public CMMCModalDialog {
public:
    static constexpr int kTemplateId = 343;
    static constexpr int kProgressId = 324;
    static constexpr int kTimerPeriodMs = 100;

    CUpdateSoftwareWaitDialog(CServerConnection& connection, bool onePackage, uint32_t softwareId, QWidget* parent);
    ~CUpdateSoftwareWaitDialog() override;

    // Lends the repository and its package nodes the dialog and the package
    // file chooser.
    static void Install();

    // The dialog's set-up: progress range 0 to 100 at 0, then the worker; OK
    // is disabled and the timer runs once the worker started.
    void OnInitDialog();
    // One timer tick.
    void OnTimer();
    bool IsRunning() const { return m_running.load(); }
    bool IsTimerActive() const;
    bool WorkerStarted() const { return m_started; }

    void reject() override;

protected:
    int RunModalLoop() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnWorkerEnded(bool succeeded);
    void JoinWorker();

    CServerConnection& m_connection;
    const bool m_onePackage;
    const uint32_t m_softwareId;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    bool m_started = false;
    bool m_initialised = false;
};
