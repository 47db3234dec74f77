#pragma once
// One tab of the dynamic configuration sheet: the sections of the
// description that carry the page's label, edited by a hosted dynamic
// configuration dialog that fills the page. The hosted dialog is set up
// when the page is first shown; leaving the page stores its controls into
// the record and runs their checks, and a refusal keeps the page active.

#include "CMMCDialogs.h"
#include "ConsoleConfigRecords.h"

#include <QSize>

#include <string>

class CDynamicConfigDlg;

class CDynamicPropertyPage : public CSafePropertyPage {
public:
    static constexpr int kTemplateId = 110;
    // The page template's size.
    static constexpr int kTemplateWidth = 400;
    static constexpr int kTemplateHeight = 300;
    // The tab title holds at most this many characters of the name.
    static constexpr size_t kTitleLength = 259;

    CDynamicPropertyPage(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                         const std::wstring& name);
    ~CDynamicPropertyPage() override;

    const std::wstring& Name() const { return m_name; }
    const ConsoleConfigDescription& OwnDescription() const { return m_own; }
    // Null when the description has no sections.
    CDynamicConfigDlg* Hosted() const { return m_hosted; }

    // Sets up the hosted dialog on the page's area; runs once.
    bool OnInitDialog();
    bool OnKillActive() override;
    // Every control of the hosted dialog back to the values tree, marks
    // cleared; -1 without a hosted dialog.
    int ResetToValues();

    QSize sizeHint() const override { return {kTemplateWidth, kTemplateHeight}; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::wstring m_name;
    ConsoleConfigDescription m_description;
    ConsoleConfigDescription m_own;
    ConsoleNodeConfigRecord* m_data;
    CDynamicConfigDlg* m_hosted = nullptr;
    bool m_initialised = false;
};
