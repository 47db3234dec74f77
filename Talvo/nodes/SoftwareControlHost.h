#pragma once
// The host of a package's software-configuration control in the result
// pane. Controls are made by factories registered under their class-id
// text; a class id without a factory has no control (the package node then
// shows the package's summary instead). CKvSoftwareConfigDriver calls the
// control's three dispatch methods; CKvSoftwareConfigHelper holds the
// control with its event connection and the package record that the
// control edits, in an edited and a reference copy.

#include "COcxHelperBase.h"
#include "ConsoleRecords.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

// The class id of the software-configuration control.
inline constexpr const wchar_t* kSoftwareConfigClassId = L"{B9301FD7-25FC-413C-A2D2-960EE90A1E59}";

using HostedControlFactory = std::function<std::unique_ptr<COcxHelperBase>()>;
// Registers the factory of a class id (an empty factory removes it).
void RegisterHostedControl(const std::wstring& classId, HostedControlFactory factory);
bool HasHostedControl(const std::wstring& classId);
// A new control of the class id, or null when none can be made.
std::unique_ptr<COcxHelperBase> CreateHostedControl(const std::wstring& classId);

// The dispatch methods of the control by id; each answers the control's
// one-byte result as true (non-zero) or false (zero, or the call failed).
class CKvSoftwareConfigDriver {
public:
    static constexpr int32_t kSetSaved = 1;
    static constexpr int32_t kSetSoftwareConfig = 2;
    static constexpr int32_t kGetSoftwareConfig = 3;
    // The size of each text buffer the control fills (with its end byte).
    static constexpr size_t kBufferSize = 260;

    explicit CKvSoftwareConfigDriver(COcxHelperBase* control) : m_control(control) {}

    bool SetSaved(bool saved);
    bool SetSoftwareConfig(const std::array<std::wstring, 4>& texts);
    bool GetSoftwareConfig(std::array<std::wstring, 4>& texts);

private:
    bool Answer(bool called, const std::wstring& result) const;

    COcxHelperBase* m_control;  // not owned
};

// Whom the control's events go to: the package node that shows the control.
class ISoftwareConfigTarget {
public:
    virtual ~ISoftwareConfigTarget() = default;
    // Takes over the control's configuration (the node's save).
    virtual void TakeOverControlConfig() = 0;
};

class CKvSoftwareConfigHelper : public CMyOcxEventSink {
public:
    explicit CKvSoftwareConfigHelper(const console::CSoftwarePackageInfo& record);
    ~CKvSoftwareConfigHelper() override;
    CKvSoftwareConfigHelper(const CKvSoftwareConfigHelper&) = delete;
    CKvSoftwareConfigHelper& operator=(const CKvSoftwareConfigHelper&) = delete;

    // Makes the control of the class id and connects its events; false when
    // no control can be made.
    bool CreateControl(const std::wstring& classId);
    bool HasControl() const { return m_driver != nullptr; }
    const console::CSoftwarePackageInfo& GetRecord() const { return m_edited; }
    void SetRecords(const console::CSoftwarePackageInfo& record);
    bool TemplateFileExists() const;
    bool IsChanged() const { return m_edited.templateFile != m_reference.templateFile; }
    bool GetSavedState() const { return m_saved; }
    void SetSavedState(bool saved);
    void RestoreTemplateFile();
    // Hands the edited record to the control: E_FAIL without a control or
    // when the control refuses it.
    long LoadControl();
    // Reads the control back into the edited record; false (nothing
    // changed) when the control answers zero or there is none.
    bool ReadControl(std::wstring& text);

    static void SetCurrentSoftwareNode(ISoftwareConfigTarget* node);
    static ISoftwareConfigTarget* GetCurrentSoftwareNode();

    // Events 1 (save) and 2 (changed) are handled (true); others change
    // nothing (false).
    bool HandleControlEvent(int32_t event);
    void OnControlEvent(int32_t event) override { HandleControlEvent(event); }

private:
    void ReleaseControl();

    std::unique_ptr<COcxHelperBase> m_control;
    std::unique_ptr<CKvSoftwareConfigDriver> m_driver;
    bool m_saved = false;
    console::CSoftwarePackageInfo m_edited;
    console::CSoftwarePackageInfo m_reference;
};
