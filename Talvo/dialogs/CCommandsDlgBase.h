#pragma once
// The base of the console's command dialogs (dialog 316): the area where
// the command's own controls go (placeholder 306), the button that turns
// the command into a scheduled server task (319; disabled when the command
// cannot be scheduled) and OK and Cancel. After IDOK the parameter tree
// holds the command's parameters and, when the user scheduled it, the
// dialog holds the task; the dialog then ends with kScheduled (12325).
//
// Layout of dialog 316 (client coordinates, pixels):
//     client 464 x 414
//     306  placeholder   7,   7, 450 x 370
//     319  schedule      7, 384, 150 x 23
//       1  OK          296, 384,  80 x 23
//       2  Cancel      377, 384,  80 x 23

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class CConfigTree;
class CServerConnection;
class QPushButton;

class CCommandsDlgBase : public CMMCModalDialog {
public:
    static constexpr int kClientWidth = 464;
    static constexpr int kClientHeight = 414;
    // The answer of the modal run when the user scheduled the command (the
    // task sheet's Finish).
    static constexpr int kScheduled = 12325;

    // Nothing is owned but the task. noSchedule disables button 319.
    CCommandsDlgBase(CServerConnection* connection, std::vector<uint32_t> nodes, CConfigTree* parameters,
                     bool noSchedule, QWidget* parent = nullptr);
    ~CCommandsDlgBase() override;

    CConfigTree* GetParameterTree() const { return m_parameters; }
    // The task the user scheduled (its name and schedule; the caller adds
    // the command); null when the command is sent at once.
    const CTaskRecord* GetScheduledTask() const { return m_task.get(); }
    // The rectangle of the placeholder 306.
    static QRect PlaceholderRect() { return {7, 7, 450, 370}; }

    void accept() override { OnOK(); }

protected:
    // OK: the derived dialog collects its parameters; by default it closes
    // with IDOK.
    virtual void OnOK() { done(1); }
    // Before scheduling: false keeps the dialog as it is.
    virtual bool PrepareSchedule() { return true; }

    QWidget* Placeholder() const { return m_placeholder; }
    QPushButton* ScheduleButton() const { return m_schedule; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    CServerConnection* Connection() const { return m_connection; }
    const std::vector<uint32_t>& Nodes() const { return m_nodes; }

private:
    // Button 319.
    void OnSchedule();

    CServerConnection* m_connection;
    std::vector<uint32_t> m_nodes;
    CConfigTree* m_parameters;
    std::unique_ptr<CTaskRecord> m_task;
    QWidget* m_placeholder;
    QPushButton* m_schedule;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
