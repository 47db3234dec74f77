#pragma once
// A result item with one row of computer information: its column texts come
// from a computer-information viewer that the creator owns; its image from
// its state icon (kind 1 for a computer, else 3).

#include "CComputerInfoResultViewer.h"
#include "CHelperNode.h"

class CResultComputerInfoNode : public CHelperNode {
public:
    CResultComputerInfoNode(CManagementCenter* snapIn, const std::wstring& text, CComputerInfoResultViewer* viewer,
                            bool computer);

    std::wstring GetResultPaneColInfo(int column) override;
    CKvResultViewerBase* GetResultViewer() override { return m_viewer; }
    // Takes the node state, sets the images and refreshes the item in every
    // view.
    void SetState(IConsole2* console, const CNodeIconHelper& state);

private:
    CComputerInfoResultViewer* m_viewer;
};
