#pragma once
// The schema 2.1 of the event database: its creation on an empty database
// and the check that an existing one is of that version.
//
//   Actors        one row per source (Actor_ID is the key)
//   Alive_Msgs    the last keep-alive time of a source (Actor_ID, Alive_Time)
//   Events        the events: Event_ID (given by the database), Actor_ID,
//                 Product_ID, Product_Name, Module_Name, Event_Attribute,
//                 Event_Level, Event_Type, Event_Subtype, Issue_Time, Msg,
//                 Msg_Index, P1 .. P8
//   SCHEMA_VERSION  one row (MAJOR_VERSION, MINOR_VERSION) = (2, 1)
//
// Numbers are INT columns holding the 32-bit values bit for bit, times are
// INT seconds since 1970 (UTC), texts are TEXT. Only the event number differs
// between the databases: SQLite's INTEGER PRIMARY KEY AUTOINCREMENT, the
// standard identity column elsewhere (PostgreSQL). Numbers are never given
// again after their event was deleted.

#include "EvhostDb/COdbcConnection.h"

#include <string>
#include <vector>

class CEventDbSchema {
public:
    static constexpr int kMajorVersion = 2;
    static constexpr int kMinorVersion = 1;

    // Makes sure the database holds schema 2.1: an empty one (none of the
    // four tables) gets it, in one transaction. Throws Exception
    // (kEvhostDbErrorSchema) for a database of another version or with only
    // some of the tables, COdbcException when the database fails.
    static void Ensure(COdbcConnection& connection);

    // The statements that create schema 2.1 on the connection's database.
    static std::vector<std::string> CreateStatements(EDbDialect dialect);

    // The first row of SCHEMA_VERSION; false when the table has no row.
    static bool ReadVersion(COdbcConnection& connection, int& major, int& minor);
};
