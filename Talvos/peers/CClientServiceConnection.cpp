// Placeholder until the agent client lands: every call is refused.
#include "peers/CClientServiceConnection.h"

#include "corlibw/Exception.h"

namespace {
[[noreturn]] void NotAvailableYet() { throw Exception(L"The agent client is not available yet.", -1); }
}  // namespace

struct CClientServiceConnection::Impl {
    std::string endpoint;
};

CUrlFormatter::CUrlFormatter(bool plainHttp, const std::wstring& host, uint32_t port)
    : m_plainHttp(plainHttp), m_host(host), m_port(port) {}
std::wstring CUrlFormatter::Format() const { NotAvailableYet(); }
void ClearSoapAttachmentState(struct soap*) {}

CClientServiceConnection::CClientServiceConnection(const CServerServiceConfig&, const std::wstring&, uint32_t,
                                                   const std::wstring&)
    : m_impl(std::make_unique<Impl>()) {}
CClientServiceConnection::~CClientServiceConnection() = default;
void CClientServiceConnection::SetTimeouts(int32_t, bool) {}
void CClientServiceConnection::ThrowSoapError() { NotAvailableYet(); }
const std::string& CClientServiceConnection::GetEndpoint() const { return m_impl->endpoint; }
struct soap* CClientServiceConnection::GetSoap() { return nullptr; }
bool CClientServiceConnection::GetInterfaceVersion() { return false; }
bool CClientServiceConnection::IsAlive(uint32_t) { return false; }
bool CClientServiceConnection::GetOSVersionInfo(std::wstring&, uint32_t&) { NotAvailableYet(); }
bool CClientServiceConnection::ListInstalledProducts(std::vector<BasicProductRecord>&) { NotAvailableYet(); }
bool CClientServiceConnection::GetProductVersions(std::vector<NodeVersionInfo>&) { NotAvailableYet(); }
bool CClientServiceConnection::GetProductVersionInfo(uint32_t, std::vector<NodeVersionInfo>&) { NotAvailableYet(); }
bool CClientServiceConnection::GetAllLogFilesList(std::vector<CLogFileRecord>&) { NotAvailableYet(); }
bool CClientServiceConnection::UpdateProduct(uint32_t, const std::wstring&) { NotAvailableYet(); }
bool CClientServiceConnection::ExecuteFile(uint32_t, const std::wstring&, const std::wstring&, const std::wstring&) {
    NotAvailableYet();
}
bool CClientServiceConnection::GetFile(uint32_t, const std::wstring&, const std::wstring&, std::wstring&) {
    NotAvailableYet();
}
bool CClientServiceConnection::DoServerSync() { NotAvailableYet(); }
bool CClientServiceConnection::SetTasks(const std::list<ServerTaskData>&) { NotAvailableYet(); }
bool CClientServiceConnection::CommandProduct(uint32_t, const CommandRecord&) { NotAvailableYet(); }
bool CClientServiceConnection::SendCommand(uint32_t, const CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::GetProductConfig(uint32_t, CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::SetProductConfig(uint32_t, const CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::InstallProduct(uint32_t, const CConfigTree&, const CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::InstallProductSetupOnly(uint32_t, const CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::UninstallProduct(uint32_t, const CConfigTree&) { NotAvailableYet(); }
bool CClientServiceConnection::CopyFiles(uint32_t, const std::vector<std::wstring>&, const std::wstring&,
                                         const std::wstring&) {
    NotAvailableYet();
}
bool CClientServiceConnection::QueryAgentNodeInfo(std::vector<NodeProductStatus>&) { NotAvailableYet(); }
bool CClientServiceConnection::QueryProductStatus(uint32_t, std::vector<NodeModuleStatus>&) { NotAvailableYet(); }
