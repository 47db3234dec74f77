#include "evhost/EvhostConversions.h"

#include "BasicConfigConversions.h"
#include "ConfigurationConversions.h"

#include "corlibw/StringConv.h"

namespace {

std::wstring W(const std::string& text) { return Utf8ToWide(text); }
std::string U(const std::wstring& text) { return WideToUtf8(text); }

}  // namespace

CDbActor ToDbActor(const EntityInfo& info) {
    CDbActor actor;
    actor.id = info.id;
    actor.type = info.type;
    actor.name = W(info.name);
    actor.version = W(info.version);
    actor.displayName = W(info.display_name);
    actor.guid = W(info.guid);
    actor.productIds.assign(info.product_ids.begin(), info.product_ids.end());
    actor.host = W(info.host);
    actor.ip = W(info.ip);
    actor.port = info.port;
    actor.osId = info.os_id;
    actor.osName = W(info.os_name);
    actor.connectTime = info.connect_time;
    return actor;
}

void ToEntityInfo(const CDbActor& actor, EntityInfo& info) {
    info.id = actor.id;
    info.type = actor.type;
    info.name = U(actor.name);
    info.version = U(actor.version);
    info.display_name = U(actor.displayName);
    info.guid = U(actor.guid);
    info.product_ids.assign(actor.productIds.begin(), actor.productIds.end());
    info.host = U(actor.host);
    info.ip = U(actor.ip);
    info.port = actor.port;
    info.os_id = actor.osId;
    info.os_name = U(actor.osName);
    info.connect_time = actor.connectTime;
}

CDbEvent ToDbEvent(const RepEntEvent& wire, uint32_t actorId) {
    CDbEvent event;
    event.actorId = actorId;
    event.productId = wire.product_id;
    event.productName = W(wire.product_name);
    event.moduleName = W(wire.actor_name);
    event.attribute = static_cast<uint32_t>(wire.event_attribute);
    event.level = static_cast<uint32_t>(wire.event_level);
    event.type = wire.event_type;
    event.subtype = wire.event_subtype;
    event.issueTime = wire.issue_time;
    event.msg = W(wire.msg);
    event.msgIndex = wire.msg_index;
    const std::string* params[8] = {&wire.p1, &wire.p2, &wire.p3, &wire.p4, &wire.p5, &wire.p6, &wire.p7, &wire.p8};
    for (size_t i = 0; i < 8; ++i) event.params[i] = W(*params[i]);
    return event;
}

void ToRepEntEvent(const CDbEvent& event, RepEntEvent& wire) {
    wire.event_id = event.eventId;
    wire.product_id = event.productId;
    wire.product_name = U(event.productName);
    wire.actor_name = U(event.moduleName);
    wire.event_attribute = static_cast<RepAttribute>(event.attribute);
    wire.event_level = static_cast<RepLevel>(event.level);
    wire.event_type = event.type;
    wire.event_subtype = event.subtype;
    wire.issue_time = event.issueTime;
    wire.msg = U(event.msg);
    wire.msg_index = event.msgIndex;
    std::string* params[8] = {&wire.p1, &wire.p2, &wire.p3, &wire.p4, &wire.p5, &wire.p6, &wire.p7, &wire.p8};
    for (size_t i = 0; i < 8; ++i) *params[i] = U(event.params[i]);
}

CDbEventQuery ToDbQuery(const std::vector<uint32_t>& ids, const EventFilter* filter) {
    CDbEventQuery query;
    query.actorIds = ids;
    if (filter) {
        query.productIds.assign(filter->product_ids.begin(), filter->product_ids.end());
        query.types.assign(filter->event_types.begin(), filter->event_types.end());
        query.subtypes.assign(filter->event_subtypes.begin(), filter->event_subtypes.end());
        query.startTime = filter->start_time;
        query.endTime = filter->end_time;
    }
    return query;
}

std::vector<EventInfo>* ToWireEvents(struct soap* soap, const std::vector<CDbEventInfo>& events) {
    std::vector<EventInfo>* list = nullptr;
    WireListIn(soap, list, soap_new_std__vectorTemplateOfEventInfo, L"ToWireEvents").resize(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        ToRepEntEvent(events[i].event, (*list)[i].ev);
        ToEntityInfo(events[i].actor, (*list)[i].ent);
    }
    return list;
}

std::vector<EntityInfo>* ToWireEntities(struct soap* soap, const std::vector<CDbActor>& actors) {
    std::vector<EntityInfo>* list = nullptr;
    WireListIn(soap, list, soap_new_std__vectorTemplateOfEntityInfo, L"ToWireEntities").resize(actors.size());
    for (size_t i = 0; i < actors.size(); ++i) ToEntityInfo(actors[i], (*list)[i]);
    return list;
}

std::vector<ItemCount>* ToWireCounts(struct soap* soap, const std::vector<CDbItemCount>& counts) {
    std::vector<ItemCount>* list = nullptr;
    WireListIn(soap, list, soap_new_std__vectorTemplateOfItemCount, L"ToWireCounts").resize(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        (*list)[i].item = U(counts[i].item);
        (*list)[i].count = counts[i].count;
    }
    return list;
}

void ConfigToWire(const BasicConfig& store, struct soap* soap, Configuration& configuration) {
    BasicConfig2Configuration(store, soap, configuration);
}

bool WireToConfig(const Configuration* configuration, BasicConfig& store) {
    if (!configuration || !configuration->sections || configuration->sections->empty()) return false;
    Configuration2BasicConfig(*configuration, store);
    return true;
}
