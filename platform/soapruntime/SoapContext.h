#pragma once
// The one place where SOAP contexts get the system's defaults.
//
// Every context the programs make goes through KvSoapInitContext (or is made
// by KvSoapNewContext): UTF-8 strings, the limits below, the program's
// namespace table, SIGPIPE ignored, and a receive path that refuses XML with a
// DOCTYPE. Server contexts (the listener frame's) also keep connections alive
// without a request cap and free each request's data after its answer is sent.
// Multi-reference encoding stays on (no SOAP_XML_TREE).

#include <stdsoap2.h>

#include <cstddef>
#include <cstdint>

enum class SoapContextRole { Client, Server };

// Largest inbound message (XML and attachments held in memory).
inline constexpr uint64_t kSoapMaxMessageBytes = uint64_t(1) << 30;  // 1 GiB
// Largest inbound message while an attachment streams into a file.
inline constexpr uint64_t kSoapMaxStreamedMessageBytes = (uint64_t(1) << 32) + (uint64_t(64) << 20);
// Longest string (characters) in an inbound message.
inline constexpr long kSoapMaxStringLength = 64L << 20;
// Deepest element nesting in an inbound message.
inline constexpr unsigned kSoapMaxNestingDepth = 128;
// Most items in one list; a CSoapDynamicByteArray carries one item per byte.
inline constexpr size_t kSoapMaxOccurs = size_t(64) << 20;
// Seconds to connect, and without progress while sending or receiving.
inline constexpr int kSoapConnectTimeout = 30;
inline constexpr int kSoapIoTimeout = 300;
// Largest request (header and body) on a served connection that has not
// logged in, on a listener whose peers log in: a login is a few kilobytes.
inline constexpr uint64_t kSoapAnonymousMaxBytes = uint64_t(1) << 20;  // 1 MB

// The program's namespace table (the server's, the agent's or the event
// manager's); the program sets it once at start, before it makes contexts.
// Without one, contexts keep the runtime's global table.
void KvSoapSetNamespaces(const struct Namespace* table);
const struct Namespace* KvSoapGetNamespaces();

// Ignores SIGPIPE for the process (once); a peer that goes away must end a
// call with an error, not the program.
void KvSoapIgnoreSigpipe();

// Applies the defaults to a context made by the runtime (soap_new and the
// like). Returns SOAP_OK, or the runtime's error when the context's state
// cannot be allocated.
int KvSoapInitContext(struct soap* soap, SoapContextRole role = SoapContextRole::Client);
// A new context with the defaults; null when memory fails.
struct soap* KvSoapNewContext(SoapContextRole role = SoapContextRole::Client);
// Frees a context with everything it holds (null is ignored).
void KvSoapFreeContext(struct soap* soap);

// Marks a served connection as acting for a login (or not): from then on it
// may wait between requests without a time bound and send requests above
// kSoapAnonymousMaxBytes. The listener frame starts every connection
// without.
void KvSoapSetLoggedIn(struct soap* soap, bool loggedIn);
bool KvSoapIsLoggedIn(struct soap* soap);

// Releases everything the context decoded or allocated for the last request
// or call (objects, strings, the received header and fault, attachment
// buffers and unsent attachment files); the context stays usable, and an
// attachment target armed for the next message stays armed.
void vCleanupSoapData(struct soap* soap);
