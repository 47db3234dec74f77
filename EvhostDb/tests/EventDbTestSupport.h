#pragma once
// Helpers of the event database tests: a parameterised fixture that gives
// each test an empty database of one backend and the process's IEventDB on
// it, and builders of records.

#include "CTestDatabase.h"
#include "EvhostDb/COdbcConnection.h"
#include "EvhostDb/IEventDB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class EvhostDbBackendTest : public ::testing::TestWithParam<ETestBackend> {
protected:
    void SetUp() override {
        std::string why = CTestDatabase::Unavailable(GetParam());
        if (!why.empty()) GTEST_SKIP() << why;
        m_database = std::make_unique<CTestDatabase>(GetParam());
    }
    void TearDown() override {
        if (m_db) m_db->Release();
        m_db = nullptr;
    }
    // The process's instance on this test's database (opened on first use).
    IEventDB& Db() {
        if (!m_db) m_db = IEventDB::New(m_database->ConnectionString());
        return *m_db;
    }
    // Closes the instance (the next Db() opens it again).
    void CloseDb() {
        if (m_db) m_db->Release();
        m_db = nullptr;
    }
    // A connection of its own to the test's database, beside the library's.
    std::unique_ptr<COdbcConnection> RawConnection() {
        auto connection = std::make_unique<COdbcConnection>();
        connection->Connect(m_database->ConnectionString());
        return connection;
    }
    // One number from a statement on a connection of its own.
    int64_t QueryNumber(const std::string& sql);

    std::unique_ptr<CTestDatabase> m_database;
    IEventDB* m_db = nullptr;
};

struct TestBackendName {
    std::string operator()(const ::testing::TestParamInfo<ETestBackend>& info) const {
        return CTestDatabase::Name(info.param);
    }
};

#define EVHOSTDB_INSTANTIATE_BACKENDS(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values(ETestBackend::SQLite, ETestBackend::PostgreSQL), \
                             TestBackendName())

CDbActor MakeActor(uint32_t id, const std::wstring& displayName);
// An event whose P8 carries a tag by which tests recognise it.
CDbEvent MakeEvent(uint32_t actorId, uint32_t productId, uint32_t level, uint32_t type, uint32_t subtype,
                   int32_t issueTime, const std::wstring& msg, const std::wstring& tag);
// The tags (P8) of the events, in order.
std::vector<std::wstring> Tags(const std::vector<CDbEventInfo>& events);
