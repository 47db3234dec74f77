/*
 * Turns a text from the message catalogue into a page address and hands it to the console as the
 * result pane's view type.
 */
#include "CHtmlInfoSystemNode.h"

#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CHtmlInfoSystemNode::CHtmlInfoSystemNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_INFO_NODE);
    m_scopeData.nImage = 54;
    m_scopeData.nOpenImage = 54;
    m_resultData.nImage = 62;
}

std::wstring CHtmlInfoSystemNode::PageAddress() {
    const std::wstring page = FormatText(MSG_INFO_PAGE);
    if (page.empty() || page.find(L"://") != std::wstring::npos) return page;
    std::wstring directory;
    if (!CStaticNode::GetGuiPath(directory)) return page;
    std::wstring path = directory + page;
    for (auto& c : path)
        if (c == L'\\') c = L'/';
    return L"file://" + path;
}

HRESULT CHtmlInfoSystemNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType = PageAddress();
    if (options) *options = 0;
    return S_OK;
}
