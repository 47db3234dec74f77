#pragma once
// The record of one accepted connection, attached as user data to the SOAP
// context that serves it. Each listener keeps a template record; a
// connection's dispatcher starts from a copy of it. A connection acts for a
// console session only after a login or re-attach on that same connection
// set its session number; the number never comes from a request's own data.

#include "DataTypes/CNodeInfoTree.h"
#include "service/CIpAddress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CAsyncReplyQueue;
class CKvSession;
class ServerSessionFactory;
class ServerSoapDispatcher;

// A connection as others may hold it beyond its life: a session keeps the
// link of the connection that logged it in, and its keep-alive checker those
// of its two channels. The dispatcher detaches itself before its context is
// freed, so that shutting the connection down from another thread never
// reaches a freed context or a socket number that was given to someone else.
class ConnectionLink {
public:
    ConnectionLink() = default;
    ConnectionLink(const ConnectionLink&) = delete;
    ConnectionLink& operator=(const ConnectionLink&) = delete;

    // Shuts the connection down in both directions (the dispatcher's serve
    // loop then ends); false when the connection has ended already.
    bool Shutdown();
    bool IsOpen();

    // The peer's address as the last request recorded it.
    CIpAddress GetPeerAddress() const { return CIpAddress(m_peer.load()); }
    void SetPeerAddress(const CIpAddress& address) { m_peer.store(address.GetAddress()); }

    // The dispatcher's side.
    void Attach(ServerSoapDispatcher* dispatcher);
    void Detach();

private:
    std::mutex m_mutex;
    ServerSoapDispatcher* m_dispatcher = nullptr;
    std::atomic<uint32_t> m_peer{CIpAddress::NO_ADDRESS};
};

// The trees of an asynchronous answer until it has been sent: when it cannot
// be written they go back to the front of their queue.
struct PendingAsyncReplies {
    std::weak_ptr<CAsyncReplyQueue> queue;
    std::vector<std::unique_ptr<CNodeInfoTree>> trees;
};

struct ConnectionContext {
    // The listener that accepted the connection.
    ServerSessionFactory* listener = nullptr;
    // The peer's address, rewritten before every serve; none in a template.
    CIpAddress callerAddress;
    // The file descriptor armed to receive the next uploaded attachment; -1
    // when none. The context's DIME state owns it: it is closed when the
    // attachment has been written, when the DIME callbacks are cleared and
    // with the connection.
    int uploadFile = -1;
    // The dispatcher serving the connection; null in a template.
    ServerSoapDispatcher* dispatcher = nullptr;
    // Set by a login or re-attach on this connection, cleared by
    // TerminateSyncConnection. Fault answers leave it; when the connection
    // ends while it is set, the session ends with it.
    bool sessionBound = false;
    // The session this connection acts for; 0 before a login or re-attach.
    uint32_t sessionNumber = 0;
    // The connection as sessions hold it; null in a template.
    std::shared_ptr<ConnectionLink> link;
    // The session found for the request being served: held so that it stays
    // alive for the request even when another connection ends it meanwhile.
    std::shared_ptr<CKvSession> session;
    // The answer of GetAsyncReplyDime being sent; null in a template.
    std::shared_ptr<PendingAsyncReplies> pendingReplies;
    // The runtime's hook after each answered request, which ours calls on.
    int (*chainedServeLoop)(struct soap*) = nullptr;
};
