#pragma once
// Conversions between the wire records of the event manager's operations
// (UTF-8, in the SOAP context's memory) and the event database's records
// (UTF-16), and between the configuration store and the wire Configuration.

#include "EvhostDb/CDbActor.h"
#include "EvhostDb/CDbEvent.h"
#include "EvhostDb/CDbEventInfo.h"
#include "EvhostDb/CDbEventQuery.h"
#include "EvhostDb/CDbItemCount.h"
#include "corlibw/BasicConfig.h"

#include "enterpriseH.h"

#include <cstdint>
#include <vector>

CDbActor ToDbActor(const EntityInfo& info);
void ToEntityInfo(const CDbActor& actor, EntityInfo& info);

// The event as reported by the source actorId.
CDbEvent ToDbEvent(const RepEntEvent& event, uint32_t actorId);
void ToRepEntEvent(const CDbEvent& event, RepEntEvent& wire);

// The selection of Evhost:filterEventFilter and Evhost:countEvents: the
// events of the sources ids (an empty list selects none) that pass the
// filter (null: every event of those sources).
CDbEventQuery ToDbQuery(const std::vector<uint32_t>& ids, const EventFilter* filter);

// Answers, allocated in the SOAP context.
std::vector<EventInfo>* ToWireEvents(struct soap* soap, const std::vector<CDbEventInfo>& events);
std::vector<EntityInfo>* ToWireEntities(struct soap* soap, const std::vector<CDbActor>& actors);
std::vector<ItemCount>* ToWireCounts(struct soap* soap, const std::vector<CDbItemCount>& counts);

// Appends every section of the store to the configuration (its section list
// is created in the SOAP context when it has none): one Section per store
// section, name and label the section's name, one Parameter per key, name
// and label the key, value its value, flags READ-WRITE.
void ConfigToWire(const BasicConfig& store, struct soap* soap, Configuration& configuration);
// Sets every parameter of the configuration's sections into the store (keys
// that it does not name stay). False, with the store unchanged, when the
// configuration is absent or holds no section.
bool WireToConfig(const Configuration* configuration, BasicConfig& store);
