#pragma once
// The upgrade of an event database of schema 1.x to 2.1: the sender table
// Entities becomes Actors, Alive_Msgs and Events move to the new sender
// column Actor_ID, Events gets Module_Name and P6 to P8, old event types are
// converted, and the version becomes 2.1.
//
// The whole upgrade is one transaction. The statements of a "try" group run
// one by one, each inside a savepoint: the first that fails is rolled back to
// its savepoint and the rest of its group is skipped. Any other failing
// statement rolls the whole upgrade back, so a database is either upgraded
// completely or left as it was.

#include "EvhostDb/COdbcConnection.h"

#include <string>
#include <vector>

class CSchemaLift {
public:
    struct Statement {
        char group;  // 0 outside a group, else the group's letter
        const char* sql;
    };

    enum class Result {
        NothingToDo,  // the major version was not 1; nothing was changed
        Upgraded,
    };

    // The statements of the upgrade, in order.
    static const std::vector<Statement>& Statements();

    explicit CSchemaLift(COdbcConnection& connection) : m_connection(connection) {}

    // Reads the version (the first row of SCHEMA_VERSION; none counts as
    // 0.0) and upgrades a database of major version 1. Throws Exception when
    // the version cannot be read or a statement outside a group fails; the
    // database is then rolled back.
    Result Run();

    // The version read by the last Run.
    int Major() const { return m_major; }
    int Minor() const { return m_minor; }
    // The statements of the try groups that failed in the last Run (rolled
    // back to their savepoint), by their number from 1.
    const std::vector<size_t>& SkippedFailures() const { return m_skipped; }

private:
    COdbcConnection& m_connection;
    int m_major = 0;
    int m_minor = 0;
    std::vector<size_t> m_skipped;
};
