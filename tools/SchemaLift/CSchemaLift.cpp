#include "CSchemaLift.h"

#include "EvhostDb/CEventDbSchema.h"
#include "corlibw/Exception.h"

namespace {
const char* const kSavepoint = "SAVEPOINT schema_lift_try";
const char* const kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT schema_lift_try";
const char* const kReleaseSavepoint = "RELEASE SAVEPOINT schema_lift_try";
}  // namespace

const std::vector<CSchemaLift::Statement>& CSchemaLift::Statements() {
    static const std::vector<Statement> statements = {
        {0,
         "CREATE TABLE Actors (Actor_ID INT, Actor_Type INT, Actor_Name TEXT, Actor_Version TEXT, Display_Name TEXT, "
         "Unique_Name TEXT, Installed_Products TEXT, Computer_Name TEXT, IP_Address TEXT, IP_Port INT, OS_Type INT, "
         "OS_Name TEXT, Connect_Time INT, PRIMARY KEY (Actor_ID))"},
        {0, "INSERT INTO Actors (Actor_ID, Actor_Name, Display_Name, Unique_Name, Computer_Name, IP_Address, IP_Port) "
            "SELECT Entity_ID, Entity_Name, Display_Name, Unique_Name, Host_Name, IP_Address, Port FROM Entities"},
        {0, "UPDATE Actors SET Actor_Type=3"},
        {'A', "DROP TABLE Entities"},
        {0, "ALTER TABLE Alive_Msgs ADD COLUMN Actor_ID INT"},
        {0, "UPDATE Alive_Msgs SET Actor_ID=Entity_ID WHERE Entity_ID IS NOT NULL"},
        {'B', "ALTER TABLE Alive_Msgs DROP CONSTRAINT Entity_ID"},
        {'B', "ALTER TABLE Alive_Msgs DROP COLUMN Entity_ID"},
        {0, "ALTER TABLE Events ADD COLUMN Actor_ID INT"},
        {0, "ALTER TABLE Events ADD COLUMN Module_Name TEXT"},
        {0, "ALTER TABLE Events ADD COLUMN P6 Text"},
        {0, "ALTER TABLE Events ADD COLUMN P7 Text"},
        {0, "ALTER TABLE Events ADD COLUMN P8 Text"},
        {0, "UPDATE Events SET Actor_ID=Entity_ID WHERE Entity_ID IS NOT NULL"},
        {0, "UPDATE Events SET Module_Name=Actor_Name WHERE Actor_Name IS NOT NULL"},
        {0, "UPDATE Events SET P8=P2 WHERE Event_Type IN (1,2,3) AND MSG_INDEX<>109 AND P2 IS NOT NULL"},
        {0, "UPDATE Events SET P2=P3 WHERE Event_Type IN (1,2,3) AND MSG_INDEX<>109 AND P3 IS NOT NULL"},
        {0, "UPDATE Events SET P3=P8 WHERE Event_Type IN (1,2,3) AND MSG_INDEX<>109 AND P8 IS NOT NULL"},
        {0,
         "UPDATE Events SET Event_Type=1019, Msg_Index=19 WHERE (Event_Type = 1 OR Event_Type = 2) AND MSG_INDEX<>109"},
        {0, "UPDATE Events SET Event_Type=1020, Msg_Index=20 WHERE Event_Type = 3 AND MSG_INDEX<>109"},
        {0, "UPDATE Events SET P1=P2 WHERE Event_Type = 0 AND Event_Subtype = 1001 AND P2 IS NOT NULL"},
        {0, "UPDATE Events SET P2='' WHERE Event_Type = 0 AND Event_Subtype = 1001 AND P2 IS NOT NULL"},
        {0, "UPDATE Events SET Event_Type=1007, Event_Subtype=0, Event_Level=2, Event_Attribute=3, Msg_Index=7 WHERE "
            "Event_Type = 0 AND Event_Subtype = 1001"},
        {'C', "ALTER TABLE Events DROP CONSTRAINT Entity_ID"},
        {'C', "ALTER TABLE Events DROP COLUMN Entity_ID"},
        {'C', "ALTER TABLE Events DROP COLUMN Actor_Name"},
        {'C', "DELETE FROM Events WHERE Event_Type < 1000"},
        {0, "UPDATE Schema_Version SET Major_Version = 2, Minor_Version = 1"},
    };
    return statements;
}

CSchemaLift::Result CSchemaLift::Run() {
    m_major = 0;
    m_minor = 0;
    m_skipped.clear();
    try {
        if (!CEventDbSchema::ReadVersion(m_connection, m_major, m_minor)) {
            m_major = 0;
            m_minor = 0;
        }
        if (m_major != 1) {
            m_connection.Rollback();
            return Result::NothingToDo;
        }

        const std::vector<Statement>& statements = Statements();
        char failedGroup = 0;  // the group whose rest is skipped
        for (size_t i = 0; i < statements.size(); ++i) {
            const Statement& statement = statements[i];
            if (statement.group == 0) {
                failedGroup = 0;
                m_connection.Execute(statement.sql);
                continue;
            }
            if (statement.group == failedGroup) continue;
            failedGroup = 0;
            m_connection.Execute(kSavepoint);
            try {
                m_connection.Execute(statement.sql);
            } catch (const Exception&) {
                // The group's statement failed: undo it alone and skip the
                // rest of the group. A lost connection is no statement's
                // failure and ends the upgrade.
                if (m_connection.IsBroken()) throw;
                m_connection.Execute(kRollbackToSavepoint);
                m_connection.Execute(kReleaseSavepoint);
                m_skipped.push_back(i + 1);
                failedGroup = statement.group;
                continue;
            }
            m_connection.Execute(kReleaseSavepoint);
        }
        m_connection.Commit();
        return Result::Upgraded;
    } catch (...) {
        m_connection.RollbackQuietly();
        throw;
    }
}
