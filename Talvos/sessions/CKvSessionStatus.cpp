// The console session's reads of computer states, error states and versions,
// and the reset of error states.

#include "sessions/CKvSession.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CVirtualGroupsHandler.h"

#include "service/CKvExceptionBase.h"

namespace {

constexpr uint32_t kAllProducts = 0xFFFFFFFF;

}  // namespace

void CKvSession::GetNodeStatusInfo(uint32_t id, std::vector<NodeProductStatus>& products,
                                   std::vector<NodeModuleStatus>& modules) {
    products.clear();
    modules.clear();
    CNodeManager* nodes = GetNodeManager();
    if (!nodes || !nodes->GetNodeStatusInfo(id, products, modules)) {
        products.clear();
        modules.clear();
    }
}

void CKvSession::GetNodeProductStatusInfo(uint32_t id, uint32_t productId, std::vector<NodeModuleStatus>& modules) {
    std::vector<NodeProductStatus> products;
    std::vector<NodeModuleStatus> all;
    GetNodeStatusInfo(id, products, all);
    modules.clear();
    for (NodeModuleStatus& module : all)
        if (module.productId == productId) modules.push_back(std::move(module));
}

void CKvSession::GetNodeProductsVersionInfo(uint32_t id, uint32_t productId, std::vector<NodeVersionInfo>& versions) {
    versions.clear();
    std::vector<NodeVersionInfo> products;
    std::vector<NodeVersionInfo> modules;
    CNodeManager* nodes = GetNodeManager();
    if (!nodes || !nodes->GetNodeProductsVersionInfo(id, products, modules)) return;
    for (std::vector<NodeVersionInfo>* list : {&products, &modules})
        for (NodeVersionInfo& version : *list)
            if (productId == kAllProducts || static_cast<uint32_t>(version.productId) == productId)
                versions.push_back(std::move(version));
}

void CKvSession::GetNodeErrorStateInfo(const std::vector<uint32_t>& ids, uint32_t productId,
                                       std::vector<NodeErrorStateInfo>& out) {
    CNodeContainer& container = GetNodeContainer();
    CVirtualGroupsHandler* virtualGroups = GetVirtualGroupsHandler();
    for (uint32_t id : ids) {
        std::vector<uint32_t> nodes{id};
        if (virtualGroups && virtualGroups->IsVirtualGroup(id)) {
            try {
                virtualGroups->ResolveNodeIds(nodes);
            } catch (const CKvExceptionBase&) {
                continue;  // a virtual group without members has no error states
            }
        }
        for (uint32_t node : nodes) container.GetNodeErrorStateInfo(node, productId, out);
    }
}

void CKvSession::GetNodeProductErrors(uint32_t id, std::vector<uint32_t>& productIds) {
    productIds.clear();
    GetNodeContainer().GetProductErrorStates(id, productIds);
}

bool CKvSession::ResetErrorState(uint32_t id, uint32_t productId, uint32_t errorId) {
    return GetNodeContainer().ResetErrorState(id, productId, errorId);
}
