#include "sessions/CLoginOperations.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CAsyncKeepAliveChecker.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/ServerSessionFactory.h"

#include "DataTypes/CNodeInfoTreeList.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/PermissionNames.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CLibrary.h"
#include "corlibw/CPathString.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "service/CKvExceptionBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/ComponentTable.h"
#include "service/ServerPaths.h"

#include "enterpriseH.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kLoginNoLongerSupported = 7745;
constexpr uint32_t kReplyQueueClosed = 5500;
constexpr uint32_t kNodeTreeNotSaved = 7739;
constexpr uint32_t kProgramNotStarted = 7412;
constexpr uint32_t kNoSessionError = 5;
constexpr uint32_t kServerShuttingDown = 7785;
constexpr uint32_t kRefusedError = 1208;
constexpr uint32_t kPasswordNotChanged = 2;
constexpr uint32_t kReplyNotWritten = 30001;
// More waiting trees than this: wait a moment for the rest of a burst.
constexpr uint32_t kBatchThreshold = 15;
constexpr auto kBatchWait = std::chrono::milliseconds(250);

// The refusal of the old logins: a localized exception, which the
// operations layer answers with a fault carrying its text and code.
[[noreturn]] void RefuseOldLogin() { ThrowServerMessage(-1, kLoginNoLongerSupported); }

// The connection closes after the current answer.
// (After ReleaseRequest: releasing the request's data closes a connection
// that is no longer kept alive, and the fault could not be sent then.)
void EndKeepAlive(struct soap* soap) {
    soap_clr_imode(soap, SOAP_IO_KEEPALIVE);
    soap_clr_omode(soap, SOAP_IO_KEEPALIVE);
    soap->keep_alive = 0;
}

void Login(struct soap* soap, const std::wstring& userName, const std::wstring& password, unsigned int& number) {
    ConnectionContext& record = GetConnectionRecord(soap);
    CKvSessionManager& manager = record.listener->GetSessionManager();
    std::shared_ptr<CKvSession> session;
    // Repeated failures from one address slow its next attempts down (only
    // this connection waits).
    CLoginBackoff& backoff = manager.GetLoginBackoff();
    const uint32_t address = record.callerAddress.GetAddress();
    CLoginBackoff::Outcome outcome = CLoginBackoff::Outcome::Unchecked;
    try {
        const auto wait = backoff.BeginAttempt(address, record.callerAddress.ToString());
        struct Attempt {
            CLoginBackoff& backoff;
            uint32_t address;
            CLoginBackoff::Outcome& outcome;
            ~Attempt() { backoff.EndAttempt(address, outcome); }
        } attempt{backoff, address, outcome};
        if (!CLoginBackoff::Wait(wait, [&manager] { return manager.IsShuttingDown(); }))
            ThrowServerMessage(-1, kServerShuttingDown);
        number = manager.NewSessionId();
        record.sessionNumber = number;
        try {
            session = manager.GetOrCreateSession(number, userName, password, false);
            outcome = CLoginBackoff::Outcome::Accepted;
        } catch (const CKvLocalizedException& e) {
            if (e.code() == static_cast<int32_t>(kNoSessionError)) outcome = CLoginBackoff::Outcome::Refused;
            throw;
        }
    } catch (...) {
        ReleaseRequest(soap);
        EndKeepAlive(soap);
        throw;
    }
    if (!session) {
        ReleaseRequest(soap);
        EndKeepAlive(soap);
        return;
    }
    try {
        session->SetLoginAddress(record.callerAddress);
        session->GetSessionData().SetSoapContext(record.link);
        session->Start();
    } catch (const CKvLocalizedException& e) {
        // Code 1: the session runs already (and is someone else's to end).
        if (e.code() != 1 && session->Stop()) manager.EndSession(record.callerAddress, number);
        ReleaseRequest(soap);
        EndKeepAlive(soap);
        throw;
    } catch (...) {
        if (session->Stop()) manager.EndSession(record.callerAddress, number);
        ReleaseRequest(soap);
        EndKeepAlive(soap);
        throw;
    }
    record.session = session;
    record.sessionBound = true;
    ReleaseRequest(soap);
}

// An answer of GetAsyncReplyDime: the bytes (possibly none) as attachment
// "Children".
int AnswerAsync(struct soap* soap, CBinaryRet& result, const CNodeInfoTreeList* list, uint32_t error, bool terminate) {
    result.mulError = error;
    result.mbTerminate = terminate;
    if (list) {
        if (!AttachDocumentToReply(soap, result.mcData, *list->GetTree(), "Children")) {
            result.mulError = kReplyNotWritten;
            AttachBytesToReply(soap, result.mcData, std::string(), "Children");
        }
    } else if (error == 0) {
        AttachBytesToReply(soap, result.mcData, std::string(), "Children");
    }
    return SOAP_OK;
}

}  // namespace

int CLoginOperations::InitServer4(struct soap* soap, char*, char* szUserName, char* szUserPassword,
                                  unsigned int& ulSessionID) {
    // The console's version text is not used.
    Login(soap, WireText(szUserName), WireText(szUserPassword), ulSessionID);
    return SOAP_OK;
}

int CLoginOperations::InitServer3(struct soap* soap, char* szUserName, char* szUserPassword,
                                  unsigned int& ulSessionID) {
    return InitServer4(soap, const_cast<char*>("2.4.0.0"), szUserName, szUserPassword, ulSessionID);
}

int CLoginOperations::InitServer2(struct soap*, char*, char*, unsigned int&) { RefuseOldLogin(); }

int CLoginOperations::InitServer(struct soap*, char*, char*, unsigned int&) { RefuseOldLogin(); }

void CLoginOperations::Reattach(struct soap* soap, uint32_t number) {
    ConnectionContext& record = GetConnectionRecord(soap);
    CKvSessionManager& manager = record.listener->GetSessionManager();
    std::shared_ptr<CKvSession> session = manager.FindSession(number);
    if (!session || session->GetLoginAddress().GetAddress() != record.callerAddress.GetAddress()) {
        // The refusal of an unknown number: an address that may not re-attach
        // learns nothing more.
        manager.GetOrCreateSession(0, L"", L"", false);
        ThrowServerMessage(5, 1008);
    }
    record.sessionBound = true;
    record.sessionNumber = number;
    session->GetSessionData().SetSoapContext(record.link);
    record.session = std::move(session);
}

int CLoginOperations::ReInitServer2(struct soap* soap, unsigned int ulSessionID, struct empty*) {
    Reattach(soap, ulSessionID);
    ReleaseRequest(soap);
    return SOAP_OK;
}

int CLoginOperations::ReInitServer(struct soap* soap, struct empty*) {
    Reattach(soap, CallerAddressNumber(soap));
    ReleaseRequest(soap);
    return SOAP_OK;
}

int CLoginOperations::DeInitServer(struct soap* soap, unsigned int& ulErrorCode) {
    ConnectionContext& record = GetConnectionRecord(soap);
    ReleaseRequest(soap);
    CKvSession* session = FindConsoleSession(soap);
    if (!session) {
        ulErrorCode = kNoSessionError;
        return SOAP_OK;
    }
    try {
        if (record.listener->GetSessionManager().EndSession(record.callerAddress, record.sessionNumber)) {
            ulErrorCode = 0;
            EndKeepAlive(soap);
        } else {
            ulErrorCode = kRefusedError;
        }
    } catch (const CKvExceptionBase& e) {
        ulErrorCode = e.code;
    }
    return SOAP_OK;
}

int CLoginOperations::TerminateSyncConnection(struct soap* soap, struct empty*) {
    // Only the connection closes: the session stays for a re-attach.
    GetConnectionRecord(soap).sessionBound = false;
    EndKeepAlive(soap);
    return SOAP_OK;
}

int CLoginOperations::TerminateAsyncConnection(struct soap* soap, struct empty*) {
    EndKeepAlive(soap);
    return SOAP_OK;
}

int CLoginOperations::InitAsyncServer(struct soap* soap, unsigned int ulSessionID, struct empty*) {
    ConnectionContext& record = GetConnectionRecord(soap);
    // The connection takes the number; its lookups serve it only while the
    // session exists and the connection comes from the session's login
    // address (GetAsyncReplyDime answers 5 otherwise).
    record.sessionNumber = ulSessionID != 0 ? ulSessionID : CallerAddressNumber(soap);
    ReleaseRequest(soap);
    return SOAP_OK;
}

int CLoginOperations::GetAsyncReplyDime(struct soap* soap, CBinaryRet& result) {
    ConnectionContext& record = GetConnectionRecord(soap);
    ReleaseRequest(soap);
    if (record.sessionNumber == 0) record.sessionNumber = CallerAddressNumber(soap);
    CKvSession* session = FindConsoleSession(soap);
    if (!session) return AnswerAsync(soap, result, nullptr, kNoSessionError, false);

    CAsyncKeepAliveChecker& checker = session->GetSessionThread();
    checker.SetContexts(session->GetSessionData().GetSoapContext(), record.link);
    checker.StopMeasurement();
    CAsyncReplyQueue& queue = session->GetAsyncReplyQueue();

    std::unique_ptr<CNodeInfoTree> first = queue.WaitNext();
    if (!first) {
        session->GetSessionManager().GetServerService().Report(KvLogInfo, kReplyQueueClosed);
        return AnswerAsync(soap, result, nullptr, 0, true);
    }
    uint32_t wanted = queue.Count() + 1;
    if (wanted > kBatchThreshold) {
        std::this_thread::sleep_for(kBatchWait);
        wanted = queue.Count() + 1;
    }
    std::vector<std::unique_ptr<CNodeInfoTree>> taken;
    taken.push_back(std::move(first));
    bool closed = false;
    while (taken.size() < wanted) {
        std::unique_ptr<CNodeInfoTree> next = queue.WaitNext();
        if (!next) {
            closed = true;
            break;
        }
        taken.push_back(std::move(next));
    }
    CNodeInfoTreeList list;
    for (const auto& tree : taken) list.AddTree(*tree);
    AnswerAsync(soap, result, &list, 0, closed);
    if (result.mulError != 0) {
        // Not written: the trees wait for the next fetch.
        queue.PutBackFront(std::move(taken));
    } else {
        // Kept until the answer has been sent; put back when it cannot be.
        if (!record.pendingReplies) record.pendingReplies = std::make_shared<PendingAsyncReplies>();
        record.pendingReplies->queue = session->GetAsyncReplyQueueShared();
        record.pendingReplies->trees = std::move(taken);
    }
    if (closed)
        session->GetSessionManager().GetServerService().Report(KvLogInfo, kReplyQueueClosed);
    else
        checker.StartMeasurement();
    return SOAP_OK;
}

int CLoginOperations::GetFrontendWarnings(struct soap* soap, std::vector<std::string>& cWarnings) {
    ReleaseRequest(soap);
    CKvSession* session = FindConsoleSession(soap);
    if (!session) return SOAP_OK;
    for (const std::wstring& text : session->GetSessionManager().TakeFrontendWarnings())
        cWarnings.push_back(WideToUtf8(text));
    return SOAP_OK;
}

int CLoginOperations::Test(struct soap* soap, unsigned int ulValue, unsigned int& ulErrorCode) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    ulErrorCode = 0;
    if (!session) return SOAP_OK;
    // It adds ten thousand computers to the tree: server-wide administration.
    session->CheckAdministrator();
    session->Test(ulValue);
    return SOAP_OK;
}

int CLoginOperations::GetCurrentUserAccountID(struct soap* soap, unsigned int& iAccountID) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (session) iAccountID = session->GetUserId();
    return SOAP_OK;
}

int CLoginOperations::GetUserPermissions(struct soap* soap, std::string& cPermissions) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    if (std::optional<CUserAccount> account = session->GetUserAccount())
        cPermissions = WideToUtf8(account->m_permissions.ToString());
    return SOAP_OK;
}

int CLoginOperations::SetCurrentUserPassword(struct soap* soap, char* szOldPassword, char* szPassword,
                                             unsigned int& ulErrorCode) {
    const std::wstring oldPassword = WireText(szOldPassword);
    const std::wstring newPassword = WireText(szPassword);
    ReleaseRequest(soap);
    CKvSession* session = FindConsoleSession(soap);
    if (!session) {
        ulErrorCode = kNoSessionError;
        return SOAP_OK;
    }
    CAccountRepository* accounts = session->GetSessionManager().GetAccountRepository();
    // A wrong old password is a fault (message 38) from the repository.
    ulErrorCode =
        accounts && accounts->ChangePassword(session->GetUserId(), oldPassword, newPassword) ? 0 : kPasswordNotChanged;
    return SOAP_OK;
}

int CLoginOperations::SaveNodeDB(struct soap* soap, struct empty*) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CNodeContainer& container = session->GetNodeContainer();
    if (!container.IsModified()) return SOAP_OK;
    try {
        container.Save(GetNodesFilePath());
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"Saving the node tree failed: " << e.text());
        ThrowServerMessage(-1, kNodeTreeNotSaved);
    } catch (const CKvExceptionBase& e) {
        KVLOG(KvLogError, L"Saving the node tree failed with code " << e.code);
        ThrowServerMessage(-1, kNodeTreeNotSaved);
    }
    return SOAP_OK;
}

int CLoginOperations::RestartServer(struct soap* soap, int iEntityID, struct empty*) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->CheckAdministrator();
    std::vector<int32_t> components;
    if (iEntityID == -1)
        components = {KV_COMPONENT_EVHOST, KV_COMPONENT_UPDATE_MIRROR, KV_COMPONENT_SERVER};
    else if (iEntityID >= KV_COMPONENT_SERVER && iEntityID <= KV_COMPONENT_AGENT)
        components = {iEntityID};
    else
        KVLOG(KvLogWarning, L"RestartServer: component " << iEntityID << L" is no program of the installation.");
    for (int32_t component : components) {
        const std::wstring name = GetComponentProgramFileName(component);
        const std::wstring program = CLibrary::MapModulePath(CPathString(GetServerPath()).getExtend(name));
        try {
            RunProcess(program, L"--restart", 0);
        } catch (const Exception&) {
            ThrowServerMessage(-1, kProgramNotStarted, name);
        }
    }
    return SOAP_OK;
}
