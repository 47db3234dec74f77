#include "sessions/GuxFrontendProxy.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"

#include "mirror/GuxProxyHandler.h"
#include "mirror/GuxSessionText.h"
#include "nodes/PermissionNames.h"
#include "sessions/CUserAccount.h"

#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include "EnterpriseGUX.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kPermissionDenied = 7371;
constexpr uint32_t kNotLoggedIn = 1008;

// A request on its way to a mirror: its session text and the handler of the
// consoles' mirror sessions.
struct MirrorRequest {
    std::wstring text;
    GuxProxyHandler& handler;
};

// The checks before anything reaches a mirror: the session text (7716 "-1"
// without one, 7718 when it is malformed), the console session that the
// connection is bound to (the text must name that very session, else the
// answer of an unbound request), the right to work with the mirrors (7371),
// and the handler (7785 while the server has none).
MirrorRequest OpenMirrorRequest(struct soap* soap) {
    std::wstring text = GetGuxSessionText(soap);
    uint32_t number = 0;
    ParseGuxSessionText(text, &number, nullptr, nullptr, nullptr);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) throw std::bad_alloc();
    if (GetConnectionRecord(soap).sessionNumber != number) ThrowServerMessage(5, kNotLoggedIn);
    const std::optional<CUserAccount> account = session->GetUserAccount();
    if (!account || !account->m_permissions.HasPermission(gConfigureGux)) ThrowServerMessage(-1, kPermissionDenied);
    return {std::move(text), GetSessionManagerOf(soap).GetGuxProxyHandler()};
}

// The reply lives in the proxy's context, which the next call on that channel
// releases: what it points to is copied into the request's context before the
// channel's lock is given up.
void CopyInto(struct soap* soap, VersionInfoArray& reply) {
    if (!reply.array) return;
    auto* copy = soap_new_std__vectorTemplateOfVersionInfo(soap);
    if (!copy) throw std::bad_alloc();
    *copy = *reply.array;
    reply.array = copy;
}

void CopyInto(struct soap* soap, StringArray& reply) {
    if (!reply.array) return;
    auto* copy = soap_new_std__vectorTemplateOfstd__string(soap);
    if (!copy) throw std::bad_alloc();
    *copy = *reply.array;
    reply.array = copy;
}

void CopyInto(struct soap* soap, LogFileArray& reply) {
    if (!reply.array) return;
    auto* copy = soap_new_std__vectorTemplateOfLogFile(soap);
    if (!copy) throw std::bad_alloc();
    *copy = *reply.array;
    reply.array = copy;
}

void CopyInto(struct soap* soap, Configuration& reply) {
    if (!reply.sections) return;
    auto* sections = soap_new_std__vectorTemplateOfSection(soap);
    if (!sections) throw std::bad_alloc();
    *sections = *reply.sections;
    for (Section& section : *sections) {
        if (!section.parameters) continue;
        auto* parameters = soap_new_std__vectorTemplateOfParameter(soap);
        if (!parameters) throw std::bad_alloc();
        *parameters = *section.parameters;
        section.parameters = parameters;
    }
    reply.sections = sections;
}

void CopyInto(struct soap* soap, xsd__base64Binary& reply) {
    if (reply.__ptr && reply.__size > 0) {
        auto* bytes = static_cast<unsigned char*>(soap_malloc(soap, static_cast<size_t>(reply.__size)));
        if (!bytes) throw std::bad_alloc();
        std::memcpy(bytes, reply.__ptr, static_cast<size_t>(reply.__size));
        reply.__ptr = bytes;
    } else {
        reply.__ptr = nullptr;
        reply.__size = 0;
    }
    // Sent inline to the console, whatever form the mirror chose.
    reply.id = nullptr;
    reply.type = nullptr;
    reply.options = nullptr;
}

// A plain operation: the same call on the session's synchronous channel,
// under that channel's lock, and the mirror's failure as the request's.
template <class Call>
int Forward(struct soap* soap, Call call) {
    MirrorRequest request = OpenMirrorRequest(soap);
    const std::shared_ptr<GuxConnection> connection = request.handler.GetConnection(request.text);
    std::lock_guard<std::recursive_mutex> lock(connection->GetSyncLock());
    EnterpriseGUX& proxy = connection->GetSyncProxy();
    if (call(proxy) != SOAP_OK) throwSoapException(proxy.soap);
    return SOAP_OK;
}

}  // namespace

int GuxFrontendProxy::GUX__initialize(struct soap* soap, unsigned int& sessionID) {
    MirrorRequest request = OpenMirrorRequest(soap);
    uint32_t number = 0;
    const int rc = request.handler.Initialize(request.text, L"", true, number);
    sessionID = number;
    return rc;
}

int GuxFrontendProxy::GUX__initialize2(struct soap* soap, std::string strPassword, unsigned int& sessionID) {
    MirrorRequest request = OpenMirrorRequest(soap);
    uint32_t number = 0;
    const int rc = request.handler.Initialize(request.text, Utf8ToWide(strPassword), false, number);
    sessionID = number;
    return rc;
}

int GuxFrontendProxy::GUX__unInitialize(struct soap* soap, struct empty*) {
    MirrorRequest request = OpenMirrorRequest(soap);
    return request.handler.Uninitialize(request.text);
}

int GuxFrontendProxy::GUX__getAsyncData(struct soap* soap, std::vector<GUX__AsyncData>& ret) {
    MirrorRequest request = OpenMirrorRequest(soap);
    const std::shared_ptr<GuxConnection> connection = request.handler.GetConnection(request.text);
    {
        std::lock_guard<std::recursive_mutex> lock(connection->GetAsyncLock());
        EnterpriseGUX& proxy = connection->GetAsyncProxy();
        if (proxy.getAsyncData(ret) != SOAP_OK) throwSoapException(proxy.soap);
    }
    // A record of type 1 ends the mirror session; the console gets the list all the same.
    for (const GUX__AsyncData& record : ret) {
        if (record.m_asyncDataType != 1) continue;
        try {
            request.handler.RemoveSession(request.text);
        } catch (const Exception&) {
        }
        break;
    }
    return SOAP_OK;
}

int GuxFrontendProxy::GUX__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.getVersionInfo(result);
        if (rc == SOAP_OK) CopyInto(soap, result.return_);
        return rc;
    });
}

int GuxFrontendProxy::GUX__setConfig(struct soap* soap, Configuration* c, bool& set) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.setConfig(c, set); });
}

int GuxFrontendProxy::GUX__getConfig(struct soap* soap, ConfigurationResponse& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.getConfig(result);
        if (rc == SOAP_OK) CopyInto(soap, result.return_);
        return rc;
    });
}

int GuxFrontendProxy::GUX__addProductByName(struct soap* soap, std::string productName, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.addProductByName(productName, out); });
}

int GuxFrontendProxy::GUX__addProduct(struct soap* soap, unsigned int productID, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.addProduct(productID, out); });
}

int GuxFrontendProxy::GUX__removeProductByName(struct soap* soap, std::string productName, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.removeProductByName(productName, out); });
}

int GuxFrontendProxy::GUX__removeProduct(struct soap* soap, unsigned int productID, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.removeProduct(productID, out); });
}

int GuxFrontendProxy::GUX__mergeProductList(struct soap* soap, std::vector<unsigned int> packageIDs,
                                            struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.mergeProductList(packageIDs, out); });
}

int GuxFrontendProxy::GUX__getUpdateSchedule(struct soap* soap, Task& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getUpdateSchedule(result); });
}

int GuxFrontendProxy::GUX__setUpdateSchedule(struct soap* soap, Task* schedule, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.setUpdateSchedule(schedule, out); });
}

int GuxFrontendProxy::GUX__getAutoCommitPending(struct soap* soap, bool& pending) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getAutoCommitPending(pending); });
}

int GuxFrontendProxy::GUX__getCommitPending(struct soap* soap, bool& pending) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getCommitPending(pending); });
}

int GuxFrontendProxy::GUX__cancelPendingAutoCommit(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.cancelPendingAutoCommit(out); });
}

int GuxFrontendProxy::GUX__getProducts(struct soap* soap, std::vector<GUX__Product>& products) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getProducts(products); });
}

int GuxFrontendProxy::GUX__getAllProducts(struct soap* soap, std::vector<GUX__Product>& products) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getAllProducts(products); });
}

int GuxFrontendProxy::GUX__getMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getMirroredProducts(type, ret); });
}

int GuxFrontendProxy::GUX__getSelMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getSelMirroredProducts(type, ret); });
}

int GuxFrontendProxy::GUX__getMirroredProductInfo(struct soap* soap, int type, std::string productName,
                                                  GUX__MirroredProductInfo& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.getMirroredProductInfo(type, productName, result); });
}

int GuxFrontendProxy::GUX__updateMirror(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.updateMirror(out); });
}

int GuxFrontendProxy::GUX__updateMirrorAsync(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.updateMirrorAsync(out); });
}

int GuxFrontendProxy::GUX__updateMirrorProduct(struct soap* soap, std::string productName, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.updateMirrorProduct(productName, out); });
}

int GuxFrontendProxy::GUX__updateMirrorProductAsync(struct soap* soap, std::string productName, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.updateMirrorProductAsync(productName, out); });
}

int GuxFrontendProxy::GUX__cancelUpdate(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.cancelUpdate(out); });
}

int GuxFrontendProxy::GUX__commitTestFiles(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.commitTestFiles(out); });
}

int GuxFrontendProxy::GUX__GetEnableScheduler(struct soap* soap, bool& enabled) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.GetEnableScheduler(enabled); });
}

int GuxFrontendProxy::GUX__SetEnableScheduler(struct soap* soap, bool enabled, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.SetEnableScheduler(enabled, out); });
}

int GuxFrontendProxy::GUX__UpdateProduct(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.UpdateProduct(out); });
}

int GuxFrontendProxy::GUX__RestartGUX(struct soap* soap, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.RestartGUX(out); });
}

int GuxFrontendProxy::GUX__GetFile(struct soap* soap, char* filename, struct GUX__GetFileResponse& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.GetFile(filename, result);
        if (rc == SOAP_OK) CopyInto(soap, result.file);
        return rc;
    });
}

int GuxFrontendProxy::GUX__GetLogFileList(struct soap* soap, LogFileArray& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.GetLogFileList(result);
        if (rc == SOAP_OK) CopyInto(soap, result);
        return rc;
    });
}

int GuxFrontendProxy::GUX__getSubdirectories(struct soap* soap, std::string name, StringArray& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.getSubdirectories(name, result);
        if (rc == SOAP_OK) CopyInto(soap, result);
        return rc;
    });
}

int GuxFrontendProxy::GUX__createDirectory(struct soap* soap, std::string name, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.createDirectory(name, out); });
}

int GuxFrontendProxy::GUX__sendTestEmail(struct soap* soap, std::string server, std::string sender,
                                         std::string recipients, std::string user, std::string pass,
                                         struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        return proxy.sendTestEmail(server, sender, recipients, user, pass, out);
    });
}

int GuxFrontendProxy::GUX__getIPAddresses(struct soap* soap, StringArray& result) {
    return Forward(soap, [&](EnterpriseGUX& proxy) {
        const int rc = proxy.getIPAddresses(result);
        if (rc == SOAP_OK) CopyInto(soap, result);
        return rc;
    });
}

int GuxFrontendProxy::GUX__validateConfig(struct soap* soap, Configuration* c, struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.validateConfig(c, out); });
}

int GuxFrontendProxy::GUX__changePassword(struct soap* soap, std::string oldPassword, std::string newPassword,
                                          struct empty* out) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.changePassword(oldPassword, newPassword, out); });
}

int GuxFrontendProxy::GUX__isUpdateRunning(struct soap* soap, bool& updateRunning) {
    return Forward(soap, [&](EnterpriseGUX& proxy) { return proxy.isUpdateRunning(updateRunning); });
}
