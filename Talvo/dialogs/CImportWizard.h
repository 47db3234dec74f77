#pragma once
// The import wizard: computers from the network neighbourhood, a host-list
// file or the directory service come into the server's tree. Pages:
// welcome (486), source (487), reading (488), the computers to add and to
// remove (489) and applying (488). The server reads the source and applies
// the pruned lists on a worker thread that makes the server call and
// nothing else; the wizard's controls change on the UI thread only, and the
// wizard can be neither cancelled nor closed while a call runs. In task
// mode only welcome and source show, the source is the directory service,
// and Next on the source page ends the wizard with Finish.
// Buttons: Back 12323, Next 12324, Finish 12325 (the answer of a finished
// run), Cancel 2.

#include "CAddRemoveComputersListCtrl.h"
#include "CMMCDialogs.h"
#include "ConsoleRecords.h"
#include "IConsoleServices.h"

#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

class CServerConnection;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class CImportWizard;

class CImportWizardWelcome : public CSafePropertyPage {
public:
    explicit CImportWizardWelcome(QWidget* parent = nullptr);
};

class CImportWizardSource : public CSafePropertyPage {
public:
    explicit CImportWizardSource(QWidget* parent = nullptr);
    // 0 network neighbourhood, 1 host-list file, 2 directory service.
    int SourceType() const;
    int DirectorySetting() const;
    int AllDomains() const;
    std::wstring HostListPath() const;
    void SetTaskMode(bool taskMode);
    void UpdateEnabling();
    void Browse();

    QButtonGroup* m_source;
    QButtonGroup* m_directory;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QCheckBox* m_allDomains;
};

class CImportWizardWait : public CSafePropertyPage {
public:
    static constexpr int kRead = 0;
    static constexpr int kApply = 1;
    CImportWizardWait(int mode, CImportWizard& wizard, QWidget* parent = nullptr);
    ~CImportWizardWait() override;

    void Arm() { m_startRequested = true; }
    // Starts the worker when armed.
    void Activate();
    bool IsRunning() const { return m_running; }
    bool Succeeded() const { return m_succeeded; }
    int Mode() const { return m_mode; }

    QProgressBar* m_progress;
    QLabel* m_status;

private:
    void Finished(bool succeeded, std::vector<AddRemoveNodeRecord> nodes,
                  const std::vector<CDeferredMessageBoxes::Box>& boxes);

    int m_mode;
    CImportWizard& m_wizard;
    bool m_startRequested = false;
    bool m_running = false;
    bool m_succeeded = false;
    QTimer m_timer;
    std::thread m_worker;
};

class CImportWizardSync : public CSafePropertyPage {
public:
    CImportWizardSync(std::vector<AddRemoveNodeRecord>& nodes, QWidget* parent = nullptr);
    void Refill();
    void UpdateDeleteButtons();

    CAddRemoveComputersListCtrl* m_add;
    CAddRemoveComputersListCtrl* m_remove;
    QPushButton* m_deleteAdded;
    QPushButton* m_deleteRemoved;
};

class CImportWizard : public CMMCWizardSheet {
    // Before the pages: the sync page keeps a reference to it.
    std::vector<AddRemoveNodeRecord> m_nodes;

public:
    enum Page { kWelcome = 0, kSource = 1, kRead = 2, kSync = 3, kApply = 4 };

    CImportWizard(bool taskMode, CServerConnection& connection, QWidget* parent = nullptr);
    ~CImportWizard() override;

    // What a task-mode run chose.
    CImportSettingsRecord GetImportSettings() const;

    QPushButton* Button(int id) const { return WizardButton(id); }
    bool IsTaskMode() const { return m_taskMode; }
    CServerConnection& Connection() { return m_connection; }
    std::vector<AddRemoveNodeRecord>& Nodes() { return m_nodes; }
    // Which wizard buttons show and work; Back shows on every page but the
    // first.
    void SetButtons(bool back, bool next, bool finish, bool finishEnabled);
    void EnableCancel(bool enabled);

    void reject() override;

    CImportWizardWelcome welcome;
    CImportWizardSource source;
    CImportWizardWait read;
    CImportWizardSync sync;
    CImportWizardWait apply;

protected:
    void closeEvent(QCloseEvent* event) override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override { return !Busy(); }

private:
    // The page of that index became active.
    void Activated(int index);
    bool Busy() const { return read.IsRunning() || apply.IsRunning(); }

    bool m_taskMode;
    CServerConnection& m_connection;
};
