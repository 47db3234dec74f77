#pragma once
// Loopback fixtures for the runtime additions: a listener built on the
// listener frame serving the schema's handlers, raw TCP exchanges, temporary
// directories and certificates made with the openssl tool.

#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSessionFactory.h"
#include "soapruntime/SrvSoapDispatcher.h"

#include "CTestTempDir.h"
#include "Namespaces.h"
#include "WireHandlers.h"
#include "enterpriseH.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A directory of the test, removed with everything in it when the object
// goes.
class TempDir : public CTestTempDir {
public:
    TempDir() : CTestTempDir("soapruntime") {}
    const std::string& path() const { return Path(); }
    std::string file(const std::string& name) const { return Path() + "/" + name; }
};

// Files of the test.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// size bytes of a fixed pseudo-random pattern.
std::string PatternBytes(size_t size, uint32_t seed = 1);
bool FileExists(const std::string& path);

// Runs a program with an argument vector (no shell); true when it exited 0.
bool RunProgram(const std::vector<std::string>& argv);

// Key material made with the openssl tool in a directory of its own.
struct TestCertificates {
    std::string serverPem;   // key + self-signed certificate, CN=127.0.0.1
    std::string serverCert;  // the certificate alone (a CA file that trusts it)
    std::string otherPem;    // another self-signed key + certificate, CN=127.0.0.1
    std::string otherCert;
    std::string wrongNamePem;  // key + certificate for CN=elsewhere.invalid
    std::string wrongNameCert;
    std::string encryptedKeyPem;  // key encrypted with kKeyPassword + its certificate
    static constexpr const char* kKeyPassword = "s3cret pass";
};
// Made once per test program.
const TestCertificates& Certificates();

// Bytes in use on the heap of the process (all arenas, mapped blocks included).
size_t HeapBytesInUse();
// Whether HeapBytesInUse sees allocations (not under a replaced allocator).
bool HeapMeasureWorks();

// The handlers of the loopback server: Test answers ulValue + 1, the agent's
// file operations stream attachments from and to files. Everything else
// keeps the schema's defaults (error 12).
class TestHandlers : public WireHandlers {
public:
    // Where Agent:setupDimeWrite arms the next attachment to go.
    std::string uploadTarget;
    // The file Agent:getFile answers with.
    std::string downloadSource;
    // Agent:installFile clears the DIME hooks when it is done.
    std::atomic<bool> clearAfterUpload{true};

    struct Upload {
        int calls = 0;
        bool streamed = false;  // the armed file took the attachment
        uint64_t streamedSize = 0;
        int valueSize = -1;       // __size of the value as the operation saw it
        std::string inlineBytes;  // the bytes when they came in memory
        std::string type;
        std::string option;    // text of the first DIME option
        size_t heapInUse = 0;  // heap in use while the operation ran
    };
    Upload LastUpload();

    int Test(struct soap* soap, unsigned int ulValue, unsigned int& ulErrorCode) override;
    int Agent__setupDimeWrite(struct soap* soap, unsigned int* productid, char* filename, char* subdirectory,
                              struct empty* out) override;
    int Agent__installFile(struct soap* soap, unsigned int* productid, struct xsd__base64Binary* file,
                           struct empty* out) override;
    int Agent__getFile(struct soap* soap, unsigned int* productid, char* filename,
                       struct Agent__getFileResponse& result) override;

private:
    std::mutex m_mutex;
    Upload m_last;
};

// A listener that counts the connections it accepted and can be told to
// refuse callers or to make no dispatcher.
class CountingFactory : public SoapSessionFactory {
public:
    using SoapSessionFactory::SoapSessionFactory;
    ~CountingFactory() override { Stop(-1); }

    std::atomic<int> accepted{0};
    std::atomic<bool> refuseCallers{false};
    std::atomic<bool> noDispatcher{false};

protected:
    bool VerifyCaller(struct soap* soap) override;
    SrvSoapDispatcher* spawnThread(struct soap* soap) override;
};

// A loopback listener on 127.0.0.1 (system-chosen port) serving KvSoapServe
// with TestHandlers bound.
class LoopbackServer {
public:
    struct Options {
        bool ssl = false;
        std::string keyFile;
        std::string keyPassword;
        int sessionCount = 0;
        SoapServeFunction serve = nullptr;  // null: KvSoapServe with soap_serve_request
        // Every connection counts as logged in (no size bound, no wait bound).
        bool loggedIn = false;
        int requestTimeout = 0;  // 0: the frame's default

        // The defaults, with every connection counting as logged in.
        static Options LoggedIn() {
            Options options;
            options.loggedIn = true;
            return options;
        }
    };
    LoopbackServer();
    explicit LoopbackServer(const Options& options);
    ~LoopbackServer();

    // Starts and waits until it accepts; false when it could not listen.
    bool Start();
    void Stop();

    CountingFactory& factory() { return *m_factory; }
    TestHandlers& handlers() { return m_handlers; }
    int port() const { return m_factory->GetPort(); }
    std::string endpoint() const;

private:
    TestHandlers m_handlers;
    std::unique_ptr<CountingFactory> m_factory;
    bool m_ssl = false;
};

// A client context with the defaults; freed with the object.
class ClientContext {
public:
    explicit ClientContext(bool keepAlive = false);
    ~ClientContext();
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;
    struct soap* soap() const {
        return m_soap;
    }

private:
    struct soap* m_soap;
};

// One TCP exchange with 127.0.0.1:port: sends bytes (a peer that stops
// reading is tolerated), optionally closes the sending side, and reads until
// the peer closes. closed tells whether the peer closed the connection.
// (The runtime sends no fault to a peer that has closed its sending side, so
// complete requests keep it open.)
struct RawReply {
    std::string bytes;
    bool closed = false;
    bool isFault() const { return bytes.find("<SOAP-ENV:Fault>") != std::string::npos; }
};
RawReply RawExchange(int port, const std::string& bytes, bool shutdownWrite = false);
// An HTTP POST of body (Content-Type text/xml) asking to close afterwards.
std::string HttpPost(const std::string& body);
// A SOAP envelope with the Agent prefix declared around body.
std::string Envelope(const std::string& body, const std::string& prolog = "");
