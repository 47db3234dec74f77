#include "CCommandsDlg.h"

#include "CDynamicConfigDlg.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"

#include <utility>

ConsoleConfigDescription CCommandsDlg::CommandSection(const ConsoleConfigDescription& commandList,
                                                      const std::wstring& commandName) {
    ConsoleConfigDescription shown = commandList;
    shown.sections.clear();
    for (const ConsoleConfigSection& section : commandList.sections)
        if (section.name == commandName) shown.sections.push_back(section);
    if (shown.sections.empty()) shown.sections = commandList.sections;
    return shown;
}

CCommandsDlg::CCommandsDlg(CServerConnection* connection, std::vector<uint32_t> nodes,
                           const ConsoleConfigDescription& commandList, const std::wstring& commandName,
                           CConfigTree* parameters, bool taskMode, QWidget* parent)
    : CCommandsDlgBase(connection, std::move(nodes), parameters, taskMode, parent),
      m_commandList(CommandSection(commandList, commandName)) {
    // The page edits copies; the parameter tree changes only at OK.
    if (parameters) {
        m_record.defaultTree = *parameters;
        m_record.inheritedTree = *parameters;
    }
    // Every value counts: a command's parameters are sent as shown.
    m_record.noHighlight = true;
    Placeholder()->hide();
    m_page = new CDynamicConfigDlg(m_commandList, &m_record, this);
    m_page->setGeometry(PlaceholderRect());
    m_page->OnInitDialog();
    // The page scrolls within the placeholder's rectangle.
    m_page->setGeometry(PlaceholderRect());
    m_page->show();
}

CCommandsDlg::~CCommandsDlg() = default;

bool CCommandsDlg::Collect() {
    // Controls into the values tree, then the checks on it; either one that
    // fails has said why and keeps the dialog open.
    if (!m_page->StoreValues() || !m_page->SaveData()) {
        KVLOG(KvLogInfo, L"The command's parameters were refused; the dialog stays open");
        return false;
    }
    if (GetParameterTree()) *GetParameterTree() = m_record.inheritedTree;
    return true;
}

void CCommandsDlg::OnOK() {
    if (Collect()) done(1);
}

bool CCommandsDlg::PrepareSchedule() { return Collect(); }
