#include "EnterpriseEvhost.h"

EnterpriseEvhost::EnterpriseEvhost(const struct Namespace *table) : EnterpriseProxy(table) {}

int EnterpriseEvhost::getVersionInfo(VersionInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__getVersionInfo(soap, endpoint, kSoapAction, result);
}

int EnterpriseEvhost::setConfig(Configuration *c, xsd__boolean &set) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__setConfig(soap, endpoint, kSoapAction, c, set);
}

int EnterpriseEvhost::getConfig(ConfigurationResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__getConfig(soap, endpoint, kSoapAction, result);
}

int EnterpriseEvhost::registerSource(EntityInfo *info, xsd__long &server_time) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__registerSource(soap, endpoint, kSoapAction, info, server_time);
}

int EnterpriseEvhost::unregisterSources(const std::vector<xsd__int> &ent_ids, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__unregisterSources(soap, endpoint, kSoapAction, ent_ids, out);
}

int EnterpriseEvhost::keepAlive(xsd__uint *ent_id, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__keepAlive(soap, endpoint, kSoapAction, ent_id, out);
}

int EnterpriseEvhost::sendReport(xsd__uint *ent_id, RepEntEventArray *array, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__sendReport(soap, endpoint, kSoapAction, ent_id, array, out);
}

int EnterpriseEvhost::deleteReports(const std::vector<xsd__int> &ev_ids, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__deleteReports(soap, endpoint, kSoapAction, ev_ids, out);
}

int EnterpriseEvhost::deleteAllReports(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__deleteAllReports(soap, endpoint, kSoapAction, out);
}

int EnterpriseEvhost::deleteProductEvents(xsd__int *ent_id, xsd__int *prod_id, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__deleteProductEvents(soap, endpoint, kSoapAction, ent_id, prod_id, out);
}

int EnterpriseEvhost::getEvents(EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__getEvents(soap, endpoint, kSoapAction, result);
}

int EnterpriseEvhost::filterEntity(xsd__uint *ent_id, EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__filterEntity(soap, endpoint, kSoapAction, ent_id, result);
}

int EnterpriseEvhost::filterProduct(xsd__uint *prod_id, EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__filterProduct(soap, endpoint, kSoapAction, prod_id, result);
}

int EnterpriseEvhost::filterLevel(RepLevel *lvl, EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__filterLevel(soap, endpoint, kSoapAction, lvl, result);
}

int EnterpriseEvhost::filterString(char *msg, EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__filterString(soap, endpoint, kSoapAction, msg, result);
}

int EnterpriseEvhost::filterEventFilter(const std::vector<xsd__uint> &ent_ids, EventFilter *ev_flt,
                                        EventInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__filterEventFilter(soap, endpoint, kSoapAction, ent_ids, ev_flt, result);
}

int EnterpriseEvhost::countEvents(const std::vector<xsd__uint> &ent_ids, EventFilter *ev_flt, xsd__uint *col,
                                  ItemCountArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__countEvents(soap, endpoint, kSoapAction, ent_ids, ev_flt, col, result);
}

int EnterpriseEvhost::getEntities(const std::vector<xsd__int> &ent_ids, EntityInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Evhost__getEntities(soap, endpoint, kSoapAction, ent_ids, result);
}
