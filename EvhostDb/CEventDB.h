#pragma once
// The event database behind IEventDB: one ODBC connection, used under one
// lock, in manual-commit mode. Every operation runs as one transaction that
// is committed before it returns and rolled back when it fails. A connection
// that was lost is closed; the next operation connects again.

#include "EvhostDb/COdbcConnection.h"
#include "EvhostDb/IEventDB.h"
#include "corlibw/CriticalSection.h"

#include <string>

class CEventDB : public IEventDB {
public:
    // The process's instance for a connection string, made (connected, the
    // schema checked or created) on the first call and counted.
    static IEventDB* Acquire(const std::wstring& connectionString);

    void Release() override;

    void RegisterActor(const CDbActor& actor) override;
    uint32_t UnregisterActors(const std::vector<uint32_t>& actorIds) override;
    std::vector<CDbActor> GetActors(const std::vector<uint32_t>& actorIds) override;
    void KeepAlive(uint32_t actorId, int32_t time) override;
    bool GetAliveTime(uint32_t actorId, int32_t& time) override;

    void WriteEvents(const std::vector<CDbEvent>& events) override;
    std::vector<CDbEventInfo> QueryEvents(const CDbEventQuery& query) override;
    std::vector<CDbItemCount> CountEvents(const CDbEventQuery& query, uint32_t column) override;

    uint32_t DeleteEvents(const std::vector<uint32_t>& eventIds) override;
    uint32_t DeleteAllEvents() override;
    uint32_t DeleteProductEvents(uint32_t actorId, uint32_t productId) override;
    uint32_t DeleteEventsIssuedBefore(int32_t time) override;

private:
    explicit CEventDB(std::wstring connectionString);
    ~CEventDB() override;

    // Connects when there is no usable connection.
    void EnsureConnected();
    // Runs work as one transaction under the lock.
    template <class Work>
    auto Run(Work&& work) -> decltype(work());

    CriticalSection m_lock;
    COdbcConnection m_connection;
    std::wstring m_connectionString;
};
