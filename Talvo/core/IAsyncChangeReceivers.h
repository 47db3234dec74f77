#pragma once
// Where the asynchronous changes that no node of the tree takes go: the
// software repository (kinds 8, 9, 19), the reports (10 to 14), the user
// management (15 to 17), the refresh of the root and the root group, and
// the open group-information windows.

#include <cstdint>

class IAsyncChangeReceivers {
public:
    virtual ~IAsyncChangeReceivers() = default;
    virtual void OnSoftwareChange(int32_t kind, uint32_t packageId) = 0;
    // Templates (10-12) carry the template id; reports (13, 14) the report
    // id and the template id.
    virtual void OnReportChange(int32_t kind, uint32_t id, uint32_t templateId) = 0;
    virtual void OnAccountChange(int32_t kind, uint32_t accountId) = 0;
    // UpdateAllViews(2) of the root node and the root group node.
    virtual void RefreshRootViews() = 0;
    virtual void RefreshGroupInformation() = 0;
};
