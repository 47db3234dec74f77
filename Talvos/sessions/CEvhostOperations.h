#pragma once
// The console's event queries, passed through to the event manager.

#include "WireHandlers.h"

class CEvhostOperations : public virtual WireHandlers {
public:
    ~CEvhostOperations() override = default;

    int Get_Evhost__filterLevel(struct soap* soap, int* lvl, EventInfoArrayResponse& result) override;
    int Get_Evhost__filterString(struct soap* soap, char* name, EventInfoArrayResponse& result) override;
    int Get_Evhost__filterEntity(struct soap* soap, unsigned int* ent, EventInfoArrayResponse& result) override;
    int Get_Evhost__noFilter(struct soap* soap, EventInfoArrayResponse& result) override;
    int Get_Evhost__filterProductID(struct soap* soap, unsigned int* product_id,
                                    EventInfoArrayResponse& result) override;
    int Evhost_DeleteReports(struct soap* soap, std::vector<int>* evids, struct empty* out) override;
    int Evhost_DeleteAllReports(struct soap* soap, struct empty* out) override;
};
