// Operations of the event manager: prefix Evhost ("urn:EnterpriseEvhost"), in the order of the
// server's proxy of the service, and the console's event queries under the prefix Get-Evhost,
// which the management server serves. The declaration rules are those told at the top of
// console.h.

int Evhost__getVersionInfo(VersionInfoArrayResponse &result);
int Evhost__setConfig(Configuration *c, xsd__boolean &set);
int Evhost__getConfig(ConfigurationResponse &result);
int Evhost__registerSource(EntityInfo *info, xsd__long &server_time);
int Evhost__unregisterSources(std::vector<xsd__int> ent_ids, struct empty *out);
int Evhost__keepAlive(xsd__uint *ent_id, struct empty *out);
int Evhost__sendReport(xsd__uint *ent_id, RepEntEventArray *array, struct empty *out);
int Evhost__deleteReports(std::vector<xsd__int> ev_ids, struct empty *out);
int Evhost__deleteAllReports(struct empty *out);
int Evhost__deleteProductEvents(xsd__int *ent_id, xsd__int *prod_id, struct empty *out);
int Evhost__getEvents(EventInfoArrayResponse &result);
int Evhost__filterEntity(xsd__uint *ent_id, EventInfoArrayResponse &result);
int Evhost__filterProduct(xsd__uint *prod_id, EventInfoArrayResponse &result);
int Evhost__filterLevel(RepLevel *lvl, EventInfoArrayResponse &result);
int Evhost__filterString(char *msg, EventInfoArrayResponse &result);
int Evhost__filterEventFilter(std::vector<xsd__uint> ent_ids, EventFilter *ev_flt,
                              EventInfoArrayResponse &result);
int Evhost__countEvents(std::vector<xsd__uint> ent_ids, EventFilter *ev_flt, xsd__uint *col,
                        ItemCountArrayResponse &result);
int Evhost__getEntities(std::vector<xsd__int> ent_ids, EntityInfoArrayResponse &result);

int Get_Evhost__filterLevel(RepLevel *lvl, EventInfoArrayResponse &result);
int Get_Evhost__filterString(char *name, EventInfoArrayResponse &result);
int Get_Evhost__filterEntity(xsd__uint *ent, EventInfoArrayResponse &result);
int Get_Evhost__noFilter(EventInfoArrayResponse &result);
int Get_Evhost__filterProductID(xsd__uint *product_id, EventInfoArrayResponse &result);
