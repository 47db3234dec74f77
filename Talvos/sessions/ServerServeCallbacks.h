#pragma once
// The serve functions of the server's two listeners. Each serves one
// connection until it closes (the runtime's serve loop handles keep-alive;
// a fault answer keeps the connection) and returns the runtime status of the
// last request.

struct soap;

// The synchronous port: records the caller's address in the connection
// record and serves. A localized exception of an operation is answered with
// a fault carrying its display text and code. When the connection has ended
// (closed, broken, timed out, or a request could not be read) the session
// bound to it ends too; TerminateSyncConnection unbinds it first.
int ServeSynchronousConnection(struct soap* soap);

// The asynchronous port: records the caller's address and serves; an
// exception ends the connection without an answer and is logged.
int ServeAsynchronousConnection(struct soap* soap);

// The IPv4 address of the context's peer, in network byte order; all bits
// set when the peer is not an IPv4 (or IPv4-mapped) address.
unsigned int GetPeerAddress(struct soap* soap);
