#include "CUpdateSoftwareWaitDialog.h"
#include "CMigrationDlg.h"

#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogServices.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "SoftwareMessageIds.h"
#include "SoftwareResources.h"
#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CUpdateSoftwareWaitDialog::CUpdateSoftwareWaitDialog(CServerConnection& connection, bool onePackage,
                                                     uint32_t softwareId, QWidget* parent)
    : CMMCModalDialog(kTemplateId, parent),
      m_connection(connection),
      m_onePackage(onePackage),
      m_softwareId(onePackage ? softwareId : 0) {
    setWindowTitle(Q(FormatText(MSG_SOFTWARE_SERVER_CAPTION)));
    // No close button: the dialog ends by OK only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The server is updating the software repository. Please wait."), this));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(kProgressId));
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!IsRunning()) accept();
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &CUpdateSoftwareWaitDialog::OnTimer);
}

CUpdateSoftwareWaitDialog::~CUpdateSoftwareWaitDialog() { JoinWorker(); }

void CUpdateSoftwareWaitDialog::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

void CUpdateSoftwareWaitDialog::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Running before the worker exists, so that no tick takes the call for
    // ended before the worker got going.
    m_running = true;
    CServerConnection* connection = &m_connection;
    const bool onePackage = m_onePackage;
    const uint32_t softwareId = m_softwareId;
    try {
        // The dialog outlives the worker: it is joined before the dialog goes,
        // and a queued end for a dialog that went is dropped with it.
        m_worker = std::thread([connection, onePackage, softwareId, this] {
            // The server call only; its failure is reported on the
            // user-interface thread.
            const bool succeeded =
                onePackage ? connection->UpdateSoftware(softwareId, true) : connection->UpdateAll(true);
            QMetaObject::invokeMethod(
                this, [this, succeeded] { OnWorkerEnded(succeeded); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& error) {
        KVLOG(KvLogError, L"The update could not be started: " << error.what());
        m_running = false;
        return;
    }
    m_started = true;
    m_ok->setEnabled(false);
    m_timer->start();
}

void CUpdateSoftwareWaitDialog::OnWorkerEnded(bool succeeded) {
    JoinWorker();
    m_running = false;
    m_ok->setEnabled(true);
    const intptr_t owner = reinterpret_cast<intptr_t>(static_cast<QWidget*>(this));
    if (succeeded) {
        KVLOG(KvLogInfo, (m_onePackage ? L"Package " + std::to_wstring(m_softwareId) : std::wstring(L"The repository"))
                             << L" was updated");
        ShowMessageBox(owner, FormatText(m_onePackage ? MSG_SOFTWARE_PACKAGE_UPDATED : MSG_SOFTWARE_ALL_UPDATED),
                       FormatText(MSG_SOFTWARE_SERVER_CAPTION), MB_OK);
    } else {
        const std::wstring reason = m_connection.LastError();
        KVLOG(KvLogInfo, L"The update failed: " << reason);
        ShowMessageBox(owner, reason.empty() ? FormatText(MSG_FAULT_WITHOUT_TEXT) : reason,
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    }
}

void CUpdateSoftwareWaitDialog::OnTimer() {
    if (IsRunning()) {
        int position = m_progress->value() + 1;
        if (position > m_progress->maximum()) position = m_progress->minimum();
        m_progress->setValue(position);
        return;
    }
    m_timer->stop();
    m_progress->setValue(m_progress->maximum());
}

bool CUpdateSoftwareWaitDialog::IsTimerActive() const { return m_timer->isActive(); }

void CUpdateSoftwareWaitDialog::reject() {
    // Escape while the server call runs does nothing.
    if (IsRunning()) return;
    CMMCModalDialog::reject();
}

void CUpdateSoftwareWaitDialog::closeEvent(QCloseEvent* event) {
    if (IsRunning()) {
        event->ignore();
        return;
    }
    CMMCModalDialog::closeEvent(event);
}

int CUpdateSoftwareWaitDialog::RunModalLoop() {
    OnInitDialog();
    const int result = exec();
    // The loop ends only once the worker reported its end; joined anyway.
    JoinWorker();
    return result;
}

void CUpdateSoftwareWaitDialog::Install() {
    SoftwareDialogs& dialogs = GetSoftwareDialogs();
    dialogs.updateWait = [](CServerConnection& connection, bool onePackage, uint32_t softwareId) {
        CUpdateSoftwareWaitDialog dialog(connection, onePackage, softwareId,
                                         static_cast<QWidget*>(GetDialogParentWnd()));
        dialog.DoModal();
    };
    // The choice of the migration dialog counts only after OK.
    dialogs.migration = [] {
        CMigrationDlg dialog(static_cast<QWidget*>(GetDialogParentWnd()));
        return dialog.DoModal() == IDOK ? dialog.GetChoice() : 0;
    };
    dialogs.choosePackageFile = [](const std::wstring& filter, const std::wstring&) -> std::optional<std::wstring> {
        const std::optional<QString> file = ChooseOpenFile(static_cast<QWidget*>(GetDialogParentWnd()), Q(filter));
        if (!file || file->isEmpty()) return std::nullopt;
        return file->toStdWString();
    };
}
