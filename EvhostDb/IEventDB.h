#pragma once
// The event database: sources, their keep-alives and their events in an ODBC
// database of schema 2.1 (tables Actors, Alive_Msgs, Events, SCHEMA_VERSION).
//
// A process holds one instance, handed out by IEventDB::New and counted: each
// New is matched by one Release, and the last Release closes the database.
// Every operation is safe to call from several threads (they run one after
// the other on one connection). Failures throw Exception (a COdbcException
// for the database's own) with a code of EvhostDbError; after a lost
// connection the next call connects again. Every write is committed before
// the operation returns, so what it wrote survives the process.

#include "EvhostDb/CDbActor.h"
#include "EvhostDb/CDbEvent.h"
#include "EvhostDb/CDbEventInfo.h"
#include "EvhostDb/CDbEventQuery.h"
#include "EvhostDb/CDbItemCount.h"
#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

// The column codes of CountEvents.
enum EvhostDbCountColumn : uint32_t {
    kCountByP1 = 1,
    kCountByP2 = 2,
    kCountByP3 = 4,
    kCountByP4 = 8,
    kCountByP5 = 16,
    kCountByActorDisplayName = 32,  // the display name of the event's source
};

class IEventDB {
public:
    // The process's instance, connected with the connection string of the
    // configuration file (CEvhostDbSettings). The first call connects and, on
    // an empty database, creates the schema; it throws when that fails.
    static IEventDB* New();
    // The same with a connection string of the caller's. While an instance
    // lives, a New for another connection string throws (kEvhostDbErrorInstance).
    static IEventDB* New(const std::wstring& connectionString);
    // Gives back one reference; the last closes the database.
    virtual void Release() = 0;

    // ---- Sources ----
    // Adds the source, or replaces the stored one with the same id.
    virtual void RegisterActor(const CDbActor& actor) = 0;
    // Removes the sources and their keep-alive records; their events stay.
    // Gives the number of sources removed.
    virtual uint32_t UnregisterActors(const std::vector<uint32_t>& actorIds) = 0;
    // The stored sources among the ids, in the order of the ids (unknown ids
    // are left out, a repeated id is answered once).
    virtual std::vector<CDbActor> GetActors(const std::vector<uint32_t>& actorIds) = 0;
    // Records that the source was alive at time (seconds since 1970).
    virtual void KeepAlive(uint32_t actorId, int32_t time) = 0;
    // The last keep-alive time of a source; false when it has none.
    virtual bool GetAliveTime(uint32_t actorId, int32_t& time) = 0;

    // ---- Events ----
    // Writes the events in one transaction: all of them or, on failure, none.
    // Each event's actorId names its source; eventId is given by the database.
    virtual void WriteEvents(const std::vector<CDbEvent>& events) = 0;
    // The selected events with their sources, newest first (by issue time,
    // then the later written first).
    virtual std::vector<CDbEventInfo> QueryEvents(const CDbEventQuery& query) = 0;
    // The selected events counted by the values of a column (EvhostDbCountColumn),
    // the largest count first and equal counts by their text. An empty or
    // missing value counts as the empty text. Throws kEvhostDbErrorArgument
    // for an unknown column code.
    virtual std::vector<CDbItemCount> CountEvents(const CDbEventQuery& query, uint32_t column) = 0;

    // Deletions give the number of events deleted.
    virtual uint32_t DeleteEvents(const std::vector<uint32_t>& eventIds) = 0;
    virtual uint32_t DeleteAllEvents() = 0;
    virtual uint32_t DeleteProductEvents(uint32_t actorId, uint32_t productId) = 0;
    // Deletes the events issued before time (for the clean-up of old events).
    virtual uint32_t DeleteEventsIssuedBefore(int32_t time) = 0;

protected:
    IEventDB() = default;
    virtual ~IEventDB() = default;
    IEventDB(const IEventDB&) = delete;
    IEventDB& operator=(const IEventDB&) = delete;
};
