// Event-manager records between the wire and the server's records.

#include "sessions/WireConversions.h"

#include "sessions/WireConversionLists.h"

namespace {

void CopyEntity(const EntityInfo& from, EntityRecord& to) {
    to.id = from.id;
    to.type = from.type;
    to.name = WireToText(from.name);
    to.version = WireToText(from.version);
    to.displayName = WireToText(from.display_name);
    to.guid = WireToText(from.guid);
    to.productIds.insert(to.productIds.end(), from.product_ids.begin(), from.product_ids.end());
    to.host = WireToText(from.host);
    to.ip = WireToText(from.ip);
    to.port = from.port;
    to.osId = from.os_id;
    to.osName = WireToText(from.os_name);
}

}  // namespace

void EntityInfoFromWire(const EntityInfo& from, EntityRecord& to) { CopyEntity(from, to); }

void EventEntityInfoFromWire(const EntityInfo& from, EntityRecord& to) {
    CopyEntity(from, to);
    to.connectTime = from.connect_time;
}

void RepEntEventFromWire(const RepEntEvent& from, EventRecord& to) {
    to.productId = from.product_id;
    to.productName = WireToText(from.product_name);
    to.actorName = WireToText(from.actor_name);
    to.attribute = static_cast<uint32_t>(from.event_attribute);
    to.level = static_cast<uint32_t>(from.event_level);
    to.eventType = from.event_type;
    to.eventSubtype = from.event_subtype;
    to.issueTime = static_cast<int64_t>(static_cast<int32_t>(from.issue_time));
    to.message = WireToText(from.msg);
    to.msgIndex = from.msg_index;
    to.p1 = WireToText(from.p1);
    to.p2 = WireToText(from.p2);
    to.p3 = WireToText(from.p3);
    to.p4 = WireToText(from.p4);
    to.p5 = WireToText(from.p5);
    to.p6 = WireToText(from.p6);
    to.p7 = WireToText(from.p7);
    to.p8 = WireToText(from.p8);
}

void EventInfoFromWire(const EventInfo& from, EventRecord& to) {
    RepEntEventFromWire(from.ev, to);
    EventEntityInfoFromWire(from.ent, to.entity);
}

void EventFilterToWire(const EventFilterRecord& from, EventFilter& to) {
    to.product_ids.insert(to.product_ids.end(), from.productIds.begin(), from.productIds.end());
    to.event_types.insert(to.event_types.end(), from.eventTypes.begin(), from.eventTypes.end());
    to.event_subtypes.insert(to.event_subtypes.end(), from.eventSubtypes.begin(), from.eventSubtypes.end());
}

void EventInfoArrayFromWire(const EventInfoArray& from, std::vector<EventRecord>& to) {
    if (!from.array) return;
    AppendFromWire(*from.array, to, [](const EventInfo& w, EventRecord& r) { EventInfoFromWire(w, r); });
}

void EntityInfoArrayFromWire(const EntityInfoArray& from, std::vector<EntityRecord>& to) {
    if (!from.array) return;
    AppendFromWire(*from.array, to, [](const EntityInfo& w, EntityRecord& r) { EventEntityInfoFromWire(w, r); });
}

void ItemCountArrayFromWire(const ItemCountArray& from, std::vector<ItemCountRecord>& to) {
    if (!from.array) return;
    for (const ItemCount& wire : *from.array) to.push_back(ItemCountRecord{WireToText(wire.item), wire.count});
}

void AppendIdList(const std::vector<uint32_t>& from, std::vector<uint32_t>& to) {
    to.insert(to.end(), from.begin(), from.end());
}
