#pragma once
// A server of the test that answers console requests with what the test
// scripts, for what the real server cannot be made to give: client faults,
// faults with flag bits or console codes, and chosen asynchronous replies.
//
// It is the schema's own server: the runtime's listener on loopback (port
// chosen by the system, plain HTTP, keep-alive, one thread per connection)
// with the generated dispatcher and a handler table whose every operation
// takes its answer from the test. A scripted answer is the body (inside
// SOAP-ENV:Body) of the reply; it is read into the operation's reply type
// as a client reads it, and the server's serializer sends that value. A
// scripted Fault(...) is sent as the server's own fault (fault code, string
// and detail). An operation without answer gets the schema's client fault
// (as an older server that does not serve it).

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int Port() const;
    // The body answering an operation (the request element's local name);
    // called for every request of that name with the request's message.
    using Answer = std::function<std::string(const std::string& request)>;
    void On(const std::string& operation, Answer answer);
    void On(const std::string& operation, const std::string& body) {
        On(operation, [body](const std::string&) { return body; });
    }
    // Whether the connection is closed after a fault (as a server does when
    // it ends the session).
    void SetCloseAfterFault(bool close);
    // The operations received, in order (a request is recorded when it
    // arrives, before its answer).
    std::vector<std::string> Received();

    // Requests of the operation wait for their answer from now on until
    // Release (the destructor releases every hold).
    void Hold(const std::string& operation);
    void Release(const std::string& operation);
    // How many requests of the operation wait in a hold now.
    size_t Waiting(const std::string& operation);

    static std::string Fault(const std::string& code, const std::string& text, int errorCode);
    // An answer that closes the connection without a reply (a server that
    // goes away in the middle of a call).
    static constexpr const char* kCloseWithoutAnswer = "close-without-answer";
    static std::string Base64(const std::string& bytes);

private:
    class Handlers;
    std::unique_ptr<Handlers> m_handlers;
};
