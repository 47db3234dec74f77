#pragma once
// The console's own dialog of a product command, for products whose
// commands come from the product's description instead of a GUI plug-in:
// the command's section of the description as a dynamic configuration page
// on the placeholder 306. The page shows the parameter tree's values (the
// description's values where the tree has none). OK stores and checks the
// page; only input that passes replaces the parameter tree and closes the
// dialog with IDOK, anything refused keeps it open on the faulty control.

#include "CCommandsDlgBase.h"
#include "ConsoleConfigRecords.h"

#include <string>

class CDynamicConfigDlg;

class CCommandsDlg : public CCommandsDlgBase {
public:
    // commandList: the product's commands, one section per command; the
    // one named commandName is shown (all of them when none has the name).
    CCommandsDlg(CServerConnection* connection, std::vector<uint32_t> nodes,
                 const ConsoleConfigDescription& commandList, const std::wstring& commandName, CConfigTree* parameters,
                 bool taskMode, QWidget* parent = nullptr);
    ~CCommandsDlg() override;

    CDynamicConfigDlg* Page() const { return m_page; }
    // The part of the command list the dialog shows; no sections: nothing
    // to show.
    static ConsoleConfigDescription CommandSection(const ConsoleConfigDescription& commandList,
                                                   const std::wstring& commandName);

protected:
    void OnOK() override;
    bool PrepareSchedule() override;

private:
    // Stores and checks the page; the parameter tree takes the values when
    // they pass.
    bool Collect();

    ConsoleConfigDescription m_commandList;
    ConsoleNodeConfigRecord m_record;
    CDynamicConfigDlg* m_page = nullptr;
};
