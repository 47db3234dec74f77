#pragma once
// The result-list texts of a computer, group or virtual group (node kind 4)
// from the node's data tree, agent state, product state and host name.

#include "CKvResultViewerBase.h"
#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class CManagementCenter;

// The software packages the console knows: display name and kind of a
// software id (kind 3: a static package, which the installed-products
// column leaves out). A lookup may load the list first.
class ISoftwareCatalogue {
public:
    virtual ~ISoftwareCatalogue() = default;
    virtual bool FindSoftware(uint32_t softwareId, std::wstring& displayName, int32_t& kind) = 0;
};

// Replaces the titles of a copy of the table, row by row, by the catalogue's
// texts of the ids.
ResultColumnTable LocalizedColumns(const ResultColumnTable& table, std::initializer_list<uint32_t> messages);

class CComputerInfoResultViewer : public CKvResultViewerBase {
public:
    static constexpr int32_t kVirtualGroupKind = 4;

    // The computer table (7 columns), the group's short table (name and
    // operating system) and the virtual-group table (name, group, filter).
    static const ResultColumnTable& ComputerColumns();
    static const ResultColumnTable& ShortColumns();
    static const ResultColumnTable& VirtualGroupColumns();
    static ResultColumnTable LocalizedComputerColumns();
    static ResultColumnTable LocalizedShortColumns();
    static ResultColumnTable LocalizedVirtualGroupColumns();

    explicit CComputerInfoResultViewer(CManagementCenter* snapIn);

    std::wstring GetText(int column) override;
    // Column 5 (last registration) with node data: the stored time.
    bool GetNumber(int column, int64_t& value) override;

    void SetNodeKind(int32_t kind);
    int32_t GetNodeKind() const { return m_nodeKind; }
    void SetAgentState(int32_t code) { m_agentState = code; }
    void SetProductState(int32_t value) { m_productState = value; }
    void SetHostName(const std::wstring& name) { m_hostName = name; }
    // The first update makes the viewer's own copy, later ones overwrite it.
    void Update(const CConfigTree& data);
    const CConfigTree* GetNodeData() const { return m_nodeData.get(); }
    // Where installed products are looked up; without one, the root's
    // software repository node.
    void SetSoftwareCatalogue(ISoftwareCatalogue* catalogue) { m_catalogue = catalogue; }

private:
    std::wstring KeyValue(const std::wstring& key) const;
    std::wstring StatusText() const;
    std::wstring ProductsText() const;
    ISoftwareCatalogue* Catalogue() const;

    CManagementCenter* m_snapIn;
    int32_t m_nodeKind = 1;
    std::unique_ptr<CConfigTree> m_nodeData;
    int32_t m_agentState = -1;
    int32_t m_productState = 0;
    std::wstring m_hostName;
    ISoftwareCatalogue* m_catalogue = nullptr;
};
