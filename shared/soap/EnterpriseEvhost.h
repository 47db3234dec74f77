#pragma once

#include "EnterpriseProxy.h"

// The client of the event manager's service (prefix Evhost), one method per operation in
// the order of the service.
class EnterpriseEvhost : public EnterpriseProxy {
public:
    explicit EnterpriseEvhost(const struct Namespace *table = server_namespaces);

    virtual int getVersionInfo(VersionInfoArrayResponse &result);
    virtual int setConfig(Configuration *c, xsd__boolean &set);
    virtual int getConfig(ConfigurationResponse &result);
    virtual int registerSource(EntityInfo *info, xsd__long &server_time);
    virtual int unregisterSources(const std::vector<xsd__int> &ent_ids, struct empty *out);
    virtual int keepAlive(xsd__uint *ent_id, struct empty *out);
    virtual int sendReport(xsd__uint *ent_id, RepEntEventArray *array, struct empty *out);
    virtual int deleteReports(const std::vector<xsd__int> &ev_ids, struct empty *out);
    virtual int deleteAllReports(struct empty *out);
    virtual int deleteProductEvents(xsd__int *ent_id, xsd__int *prod_id, struct empty *out);
    virtual int getEvents(EventInfoArrayResponse &result);
    virtual int filterEntity(xsd__uint *ent_id, EventInfoArrayResponse &result);
    virtual int filterProduct(xsd__uint *prod_id, EventInfoArrayResponse &result);
    virtual int filterLevel(RepLevel *lvl, EventInfoArrayResponse &result);
    virtual int filterString(char *msg, EventInfoArrayResponse &result);
    virtual int filterEventFilter(const std::vector<xsd__uint> &ent_ids, EventFilter *ev_flt,
                                  EventInfoArrayResponse &result);
    virtual int countEvents(const std::vector<xsd__uint> &ent_ids, EventFilter *ev_flt, xsd__uint *col,
                            ItemCountArrayResponse &result);
    virtual int getEntities(const std::vector<xsd__int> &ent_ids, EntityInfoArrayResponse &result);
};
