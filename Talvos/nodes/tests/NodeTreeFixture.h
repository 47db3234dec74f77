#pragma once
// A node container with the small tree that the golden file
// golden/NodesBasic.xml describes, for the tests of the node tree file.

#include "nodes/CNodeContainer.h"

#include "NodeTestSupport.h"

#include <string>

namespace nodetest {

inline std::string GoldenFile(const std::string& name) {
    return ReadFile(fs::path(KV_TEST_SOURCE_DIR) / "golden" / name);
}

// The root, group 1000 (a name and data that need escaping) with computer
// 1001, and group 1002. Every node's data is set whole, so the file depends
// on the node classes alone.
inline void BuildBasicTree(CNodeContainer& container) {
    CConfigTree root;
    CConfigTree* rootSpecific = root.AddChild(L"specific");
    rootSpecific->AddChild(L"name", L"Network");
    rootSpecific->AddChild(L"Users")->AddChild(L"-1", L"All");
    container.LoadNodeData(0, root);
    container.SetNodeLogFileName(0, L"KV00000000.log");

    const std::wstring berlinName = L"Berlin \"Mitte\" & 'S\u00fcd' <1>";
    container.InsertGroupNode(0, berlinName, 1000, L"KV000003e8.log");
    CConfigTree berlin;
    berlin.AddChild(L"specific")->AddChild(L"name", berlinName);
    CConfigTree* section = berlin.AddChild(L"inheritable")
                               ->AddChild(L"inheritableconfig")
                               ->AddChild(L"3")
                               ->AddChild(L"agent.general", L"sect");
    section->AddChild(L"comment", L"a > b & c < d \"q\" 'a'");
    section->AddChild(L"empty");
    section->AddChild(L"pass \"word\"", L" pw ");
    container.LoadNodeData(1000, berlin);

    container.AddComputerNode(1000, L"PC1", L"pc1", 1001, L"KV000003e9.log", false);
    CConfigTree pc;
    CConfigTree* pcSpecific = pc.AddChild(L"specific");
    pcSpecific->AddChild(L"name", L"PC1");
    pcSpecific->AddChild(L"NetName", L"PC1");
    pcSpecific->AddChild(L"SoftwareID", L"3");
    pcSpecific->AddChild(L"SoftwareID", L"5");
    CConfigTree* inheritable = pc.AddChild(L"inheritable");
    for (const wchar_t* set : {L"inheritableconfig", L"inheritablesetup"}) {
        CConfigTree* products = inheritable->AddChild(set);
        products->AddChild(L"3");
        products->AddChild(L"5");
    }
    container.LoadNodeData(1001, pc);

    container.InsertGroupNode(0, L"Hamburg", 1002, L"");
    CConfigTree hamburg;
    hamburg.AddChild(L"specific")->AddChild(L"name", L"Hamburg");
    container.LoadNodeData(1002, hamburg);
}

}  // namespace nodetest
