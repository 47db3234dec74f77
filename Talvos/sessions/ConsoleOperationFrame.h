#pragma once
// The frame that every console operation runs in: the caller's session is
// found through the connection (never through the request's own data), the
// request's texts are copied out, the work is done by the session, and the
// reply is filled. Failures become an error field of the reply or a fault
// whose detail carries the code.

#include "sessions/ConnectionContext.h"

#include <cstdint>
#include <string>

struct soap;
struct xsd__base64Binary;
class CConfigTree;
class CKvSession;
class CKvSessionManager;

// The connection record of a context served by a server listener; throws an
// Exception when the context carries none.
ConnectionContext& GetConnectionRecord(struct soap* soap);
// The session manager of the listener that accepted the connection.
CKvSessionManager& GetSessionManagerOf(struct soap* soap);

// The session the connection acts for. A connection that never logged in or
// re-attached is refused with a CKvLocalizedException of code 5 (message
// 1008); null only when a session could not be created for lack of memory.
CKvSession* LookupConsoleSession(struct soap* soap);

// A request text (UTF-8, null for none) as UTF-16 text.
std::wstring WireText(const char* utf8);
std::wstring WireText(const std::string& utf8);
// A reply text: UTF-8 in memory of the context (freed after the reply).
char* ReplyText(struct soap* soap, const std::wstring& text);

// Releases what the context decoded for the request (arguments must have been
// copied before; reply memory is allocated after).
void ReleaseRequest(struct soap* soap);

// Clears the six DIME stream callbacks of the context, so that an earlier
// transfer on the connection cannot divert an attachment.
void ClearDimeCallbacks(struct soap* soap);
// Serializes the document into the context and sends it as the reply's DIME
// attachment of type "application/octet-stream" with the option text
// ("Children", "NetworkNodes", ...). False when it cannot be serialized (the
// operation then answers with the runtime's fault, status 12).
bool AttachDocumentToReply(struct soap* soap, xsd__base64Binary& field, const CConfigTree& document,
                           const char* option);
// The same for a text already in memory (copied into the context).
bool AttachBytesToReply(struct soap* soap, xsd__base64Binary& field, const std::string& bytes, const char* option);
// Streams the file after the reply as DIME attachment with option "File".
// A file that cannot be opened throws CKvLocalizedException 7115 (the path).
void AttachFileToReply(struct soap* soap, xsd__base64Binary& field, const std::wstring& path);
// Creates the target file of an upload that the next request on this
// connection carries, and arms the write callbacks for it. Throws
// CKvLocalizedException 7115 (the path) when the file cannot be created.
void PrepareUploadFile(struct soap* soap, const std::wstring& path);

// Whether a file name from a request is a plain name: not empty, no "/" or
// "\", not "." or "..". Names from a request are confined to their folder.
bool IsPlainFileName(const std::wstring& name);
// Throws CKvLocalizedException 7115 (the name) unless IsPlainFileName.
void RequirePlainFileName(const std::wstring& name);

// Runs work that answers success or failure and may throw a CKvExceptionBase:
// 0 on success, 1208 on failure, the exception's code when one was thrown.
template <class Work>
uint32_t RunForErrorCode(Work&& work);

#include "service/CKvExceptionBase.h"

template <class Work>
uint32_t RunForErrorCode(Work&& work) {
    try {
        return work() ? 0u : 1208u;
    } catch (const CKvExceptionBase& e) {
        return e.code;
    }
}

#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

// Throws a CKvLocalizedException of the server component with the code and
// the message (and its parameters, texts or CKvMessageParam).
template <class... Params>
[[noreturn]] void ThrowServerMessage(int32_t code, uint32_t message, const Params&... params) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), code, nullptr, -1);
    e.ReportPortable(message, CKvMessageParam(params)...);
    throw e;
}

// The session of the connection when it has one, else null: no exception
// and nothing logged (for the operations that answer 5 in an error field
// instead of a fault).
CKvSession* FindConsoleSession(struct soap* soap);

// The caller's IPv4 address of the connection, in host byte order (the
// session number of the operations that go by the address).
uint32_t CallerAddressNumber(struct soap* soap);
