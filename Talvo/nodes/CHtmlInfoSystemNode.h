#pragma once
// A scope node without children whose result pane is a web page: the
// console's information page (the catalogue's text 7774; a bare file name
// is the page installed beside the console).

#include "CHelperNode.h"

class CHtmlInfoSystemNode : public CHelperNode {
public:
    explicit CHtmlInfoSystemNode(CManagementCenter* snapIn);
    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    // The address the page is shown from.
    static std::wstring PageAddress();
};
