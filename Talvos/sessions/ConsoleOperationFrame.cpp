#include "sessions/ConsoleOperationFrame.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ServerSessionFactory.h"
#include "sessions/ServerSoapDispatcher.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CXmlStorage.h"
#include "service/ServerGlobals.h"
#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFileNotAccessible = 7115;
constexpr const char* kAttachmentType = "application/octet-stream";

// Holds the session for the request in the connection record, so that it
// outlives an EndSession by another connection until this request answered.
CKvSession* KeepForRequest(ConnectionContext& record, std::shared_ptr<CKvSession> session) {
    record.session = std::move(session);
    return record.session.get();
}

// A session is served only to connections from the address it logged in
// from.
bool FromLoginAddress(const CKvSession& session, const ConnectionContext& record) {
    const CIpAddress login = session.GetLoginAddress();
    return !login.IsValid() || login.GetAddress() == record.callerAddress.GetAddress();
}

}  // namespace

ConnectionContext& GetConnectionRecord(struct soap* soap) {
    ConnectionContext* record = ServerSoapDispatcher::GetConnection(soap);
    if (!record || !record->listener)
        throw Exception(L"The request did not arrive on a connection of the server's listeners.", -1);
    return *record;
}

CKvSessionManager& GetSessionManagerOf(struct soap* soap) {
    return GetConnectionRecord(soap).listener->GetSessionManager();
}

CKvSession* LookupConsoleSession(struct soap* soap) {
    ConnectionContext& record = GetConnectionRecord(soap);
    CKvSessionManager& manager = record.listener->GetSessionManager();
    std::shared_ptr<CKvSession> session = manager.GetOrCreateSession(record.sessionNumber, L"", L"", false);
    if (session && !FromLoginAddress(*session, record)) {
        // As for an unknown number: the other address learns nothing.
        manager.GetServerService().Report(KvLogWarning, 1007, L"");
        ThrowServerMessage(5, 1008);
    }
    return KeepForRequest(record, std::move(session));
}

CKvSession* FindConsoleSession(struct soap* soap) {
    ConnectionContext& record = GetConnectionRecord(soap);
    CKvSessionManager& manager = record.listener->GetSessionManager();
    if (manager.IsShuttingDown()) return KeepForRequest(record, nullptr);
    std::shared_ptr<CKvSession> session = manager.FindSession(record.sessionNumber);
    if (session && !FromLoginAddress(*session, record)) session.reset();
    return KeepForRequest(record, std::move(session));
}

uint32_t CallerAddressNumber(struct soap* soap) { return ntohl(GetConnectionRecord(soap).callerAddress.GetAddress()); }

std::wstring WireText(const char* utf8) { return utf8 ? Utf8ToWide(utf8) : std::wstring(); }

std::wstring WireText(const std::string& utf8) { return Utf8ToWide(utf8); }

char* ReplyText(struct soap* soap, const std::wstring& text) { return soap_strdup(soap, WideToUtf8(text).c_str()); }

void ReleaseRequest(struct soap* soap) {
    // Releasing the context's data also closes a connection that is not
    // kept alive (the peer asked for "Connection: close", or the operation
    // ends the connection): the answer would then have nowhere to go. The
    // connection stays open until the answer has been sent.
    const auto keepAlive = soap->keep_alive;
    const int error = soap->error;
    soap->keep_alive = 1;
    soap->error = SOAP_OK;
    vCleanupSoapData(soap);
    soap->keep_alive = keepAlive;
    soap->error = error;
}

void ClearDimeCallbacks(struct soap* soap) {
    DimeClearHooks(soap);
    if (ConnectionContext* record = ServerSoapDispatcher::GetConnection(soap)) record->uploadFile = -1;
}

bool AttachBytesToReply(struct soap* soap, xsd__base64Binary& field, const std::string& bytes, const char* option) {
    ClearDimeCallbacks(soap);
    auto* copy = static_cast<unsigned char*>(soap_malloc(soap, bytes.empty() ? 1 : bytes.size()));
    if (!copy) return false;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    field.__ptr = copy;
    field.__size = static_cast<int>(bytes.size());
    field.id = nullptr;
    field.type = soap_strdup(soap, kAttachmentType);
    field.options = option ? DimeOptionText(soap, option) : nullptr;
    return true;
}

bool AttachDocumentToReply(struct soap* soap, xsd__base64Binary& field, const CConfigTree& document,
                           const char* option) {
    ClearDimeCallbacks(soap);
    char* text = nullptr;
    int length = 0;
    if (!CXmlStorage::SaveToSoapString(soap, document, text, length)) return false;
    field.__ptr = reinterpret_cast<unsigned char*>(text);
    field.__size = length;
    field.id = nullptr;
    field.type = soap_strdup(soap, kAttachmentType);
    field.options = option ? DimeOptionText(soap, option) : nullptr;
    return true;
}

void AttachFileToReply(struct soap* soap, xsd__base64Binary& field, const std::wstring& path) {
    ClearDimeCallbacks(soap);
    try {
        DimeSendFile(soap, field, WideToUtf8(path), kAttachmentType, "File");
    } catch (const Exception&) {
        ThrowServerMessage(-1, kFileNotAccessible, path);
    }
}

void PrepareUploadFile(struct soap* soap, const std::wstring& path) {
    ConnectionContext& record = GetConnectionRecord(soap);
    ClearDimeCallbacks(soap);
    const int fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) ThrowServerMessage(-1, kFileNotAccessible, path);
    // The connection's context owns the descriptor from here on.
    DimeReceiveToDescriptor(soap, fd);
    record.uploadFile = fd;
}

bool IsPlainFileName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"/\\") == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

void RequirePlainFileName(const std::wstring& name) {
    if (!IsPlainFileName(name)) ThrowServerMessage(-1, kFileNotAccessible, name);
}
