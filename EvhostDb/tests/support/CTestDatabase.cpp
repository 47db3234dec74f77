#include "CTestDatabase.h"

#include "corlibw/StringConv.h"

#include <stdlib.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace {
std::mutex g_clusterMutex;
std::unique_ptr<CPgTestCluster> g_cluster;
}  // namespace

CTestTempDir::CTestTempDir() {
    char pattern[] = "/tmp/evhostdb-test.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTestTempDir::~CTestTempDir() {
    RunTestCommand({"rm", "-rf", m_path});
}

std::wstring CTestTempDir::WPath() const {
    return Utf8ToWide(m_path);
}

std::string CTestDatabase::Unavailable(ETestBackend backend) {
    if (backend == ETestBackend::PostgreSQL) return CPgTestCluster::Unavailable();
    return "";
}

const char* CTestDatabase::Name(ETestBackend backend) {
    return backend == ETestBackend::SQLite ? "SQLite" : "PostgreSQL";
}

CPgTestCluster& CTestDatabase::Cluster() {
    std::lock_guard<std::mutex> lock(g_clusterMutex);
    if (!g_cluster) g_cluster = std::make_unique<CPgTestCluster>();
    return *g_cluster;
}

CTestDatabase::CTestDatabase(ETestBackend backend) : m_backend(backend) {
    if (backend == ETestBackend::SQLite) {
        char pattern[] = "/tmp/evhostdb-sqlite.XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        m_directory = pattern;
        m_location = m_directory + "/events.db";
        m_connectionString = Utf8ToWide("Driver=SQLite3;Database=" + m_location);
    } else {
        CPgTestCluster& cluster = Cluster();
        m_location = cluster.CreateDatabase();
        m_connectionString = Utf8ToWide(cluster.ConnectionString(m_location));
    }
}

CTestDatabase::~CTestDatabase() {
    if (!m_directory.empty()) RunTestCommand({"rm", "-rf", m_directory});
}
