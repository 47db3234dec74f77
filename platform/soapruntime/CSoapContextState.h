#pragma once
// What the runtime additions keep per SOAP context: a gSOAP plug-in registered
// on the context, so that it lives and dies with it and every soap_copy()
// gets a fresh state of its own. It holds
//  - the guard that refuses a DOCTYPE in inbound XML (hooked into the
//    context's receive path),
//  - the socket guard that lets another thread shut the context's connection
//    down without racing the runtime closing it,
//  - the DIME streaming state: files being sent, the armed target of an
//    inbound attachment, and buffers collected from inbound attachments,
//  - the admission of a served connection's requests: the time a request
//    may take to arrive, the size bound before a login, and what became of
//    the message being received.
// Used by the runtime additions only; programs use the functions of
// SoapContext.h and DimeStreams.h.

#include "soapruntime/CSoapDoctypeGuard.h"

#include <stdsoap2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSoapContextState {
public:
    // The state of the context, registered on first use; null only when the
    // runtime cannot allocate it.
    static CSoapContextState* Of(struct soap* soap);
    // The state when it is registered, else null.
    static CSoapContextState* Find(struct soap* soap);

    CSoapContextState() = default;
    ~CSoapContextState();
    CSoapContextState(const CSoapContextState&) = delete;
    CSoapContextState& operator=(const CSoapContextState&) = delete;

    // Role of the context: a server context answers requests.
    bool server = false;

    // --- connection shutdown from another thread
    // Marks sk as the connection that ShutdownGuarded may shut down.
    void GuardSocket(SOAP_SOCKET sk);
    // Shuts the guarded connection down (both directions) if it is still open.
    void ShutdownGuarded();

    // --- DIME streaming
    struct ReadStream {
        int fd = -1;
        uint64_t left = 0;  // bytes announced and not yet read
    };
    struct WriteTarget {
        int fd = -1;
        uint64_t bytes = 0;   // bytes written so far
        bool opened = false;  // handed to an attachment already
    };
    struct Buffer {
        std::vector<unsigned char> bytes;
    };
    std::list<std::unique_ptr<ReadStream>> reads;
    std::unique_ptr<WriteTarget> target;
    bool collect = false;
    std::list<std::unique_ptr<Buffer>> buffers;
    // The message size limit to go back to once an armed transfer is over.
    bool limitRaised = false;
    ULONG64 savedRecvMax = 0;

    // Closes every stream of a file being sent and drops collected buffers.
    void ReleaseTransferData();
    // Closes an armed target and forgets it.
    void ReleaseTarget();

    // --- admission of inbound requests (server contexts)
    // Seconds a request may take from its first byte until it is read
    // completely; on a connection that has not logged in the time runs from
    // the start of the wait for it. 0: no bound.
    int requestTimeout = 0;
    // The largest request (header and body) on a connection that has not
    // logged in; 0: no bound beyond the context's own limit.
    uint64_t anonymousMaxBytes = 0;
    // Set once the connection acts for a login; from then on it may wait
    // between requests without a bound and send large requests.
    std::atomic<bool> loggedIn{false};
    // The message being received.
    bool deadlineSet = false;
    std::chrono::steady_clock::time_point deadline;
    uint64_t messageBytes = 0;
    bool requestComplete = false;  // read to its end (envelope and attachments)
    bool timedOut = false;         // the time-out ended the receiving
    bool refused = false;          // a bound refused it: the rest is not read

    // --- SSL set-up texts, kept for the runtime, which holds the pointers
    std::string sslKeyFile;
    std::string sslPassword;
    std::string sslCaFile;

    // --- hooks chained behind ours
    int (*origCloseSocket)(struct soap*, SOAP_SOCKET) = nullptr;
    int (*origParse)(struct soap*) = nullptr;
    int (*origInitRecv)(struct soap*) = nullptr;
    int (*origPrepareRecv)(struct soap*, const char*, size_t) = nullptr;
    int (*origServeLoop)(struct soap*) = nullptr;
    size_t (*origRecv)(struct soap*, char*, size_t) = nullptr;
    int (*origFinalRecv)(struct soap*) = nullptr;

    // --- DOCTYPE guard of the message being received
    CSoapDoctypeGuard guard;
    bool firstChunkSeen = false;  // first bytes of this message seen
    bool bodyStarted = false;     // what follows is the message body
    bool bodyKindKnown = false;

private:
    std::mutex m_socketMutex;
    SOAP_SOCKET m_guarded = SOAP_INVALID_SOCKET;

    friend int KvSoapCloseSocketHook(struct soap* soap, SOAP_SOCKET sk);
};

// Installed as the context's socket-close hook.
int KvSoapCloseSocketHook(struct soap* soap, SOAP_SOCKET sk);
