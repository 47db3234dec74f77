/*
 * Reads single numbers from a test's database beside the library, and builds actor and event
 * records whose values follow from the ids passed in. The tag that MakeEvent stores is what Tags
 * reads back, so a test can compare which events came back and in what order.
 */
#include "EventDbTestSupport.h"

#include "EvhostDb/COdbcStatement.h"

int64_t EvhostDbBackendTest::QueryNumber(const std::string& sql) {
    auto connection = RawConnection();
    COdbcStatement statement(*connection);
    statement.ExecDirect(sql);
    // -1 stands for no row and for a NULL in the first column alike.
    int64_t value = -1;
    if (statement.Fetch()) value = statement.GetInt64(1).value_or(-1);
    statement.CloseCursor();
    connection->Commit();
    return value;
}

CDbActor MakeActor(uint32_t id, const std::wstring& displayName) {
    CDbActor actor;
    actor.id = id;
    actor.type = 3;
    actor.name = L"agent-" + std::to_wstring(id);
    actor.version = L"6.0.0";
    actor.displayName = displayName;
    actor.guid = L"{guid-" + std::to_wstring(id) + L"}";
    actor.productIds = {3, 17};
    actor.host = L"host" + std::to_wstring(id);
    // The id is the last octet, so the text is a valid address only for ids up to 255.
    actor.ip = L"10.0.0." + std::to_wstring(id);
    actor.port = 7030;
    actor.osId = 0x80000001u;
    actor.osName = L"Debian GNU/Linux 12";
    actor.connectTime = 1700000000u + id;
    return actor;
}

CDbEvent MakeEvent(uint32_t actorId, uint32_t productId, uint32_t level, uint32_t type, uint32_t subtype,
                   int32_t issueTime, const std::wstring& msg, const std::wstring& tag) {
    CDbEvent event;
    event.actorId = actorId;
    event.productId = productId;
    event.productName = L"Product " + std::to_wstring(productId);
    event.moduleName = L"module";
    event.level = level;
    event.type = type;
    event.subtype = subtype;
    event.issueTime = issueTime;
    event.msg = msg;
    // The parameters count from zero, so index 7 is P8.
    event.params[7] = tag;
    return event;
}

std::vector<std::wstring> Tags(const std::vector<CDbEventInfo>& events) {
    std::vector<std::wstring> tags;
    for (const CDbEventInfo& info : events) tags.push_back(info.event.params[7]);
    return tags;
}
