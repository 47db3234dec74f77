#include "SoapTestSupport.h"

#include "soapruntime/SoapServeLoop.h"

#include "KvLoopback.h"
#include "KvProgram.h"

#include "corlibw/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------- files

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string PatternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t value = random();
        for (size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<char>(value >> (8 * k));
    }
    return bytes;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RunProgram(const std::vector<std::string>& argv) { return kvtest::RunsToSuccess(argv); }

namespace {

// A self-signed certificate and its key, and both in one PEM file.
void MakeCertificate(const std::string& dir, const std::string& name, const std::string& commonName,
                     const char* password, std::string& pem, std::string& cert) {
    const std::string key = dir + "/" + name + ".key";
    cert = dir + "/" + name + ".crt";
    std::vector<std::string> argv = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout",          key,
                                     "-out",    cert,  "-days", "2",       "-subj",    "/CN=" + commonName};
    if (password) {
        argv.push_back("-passout");
        argv.push_back(std::string("pass:") + password);
    } else {
        argv.push_back("-nodes");
    }
    if (!RunProgram(argv)) throw std::runtime_error("openssl req failed for " + name);
    pem = dir + "/" + name + ".pem";
    WriteFile(pem, ReadFile(key) + ReadFile(cert));
}

}  // namespace

const TestCertificates& Certificates() {
    static TempDir dir;
    static const TestCertificates certificates = [] {
        TestCertificates c;
        MakeCertificate(dir.path(), "server", "127.0.0.1", nullptr, c.serverPem, c.serverCert);
        MakeCertificate(dir.path(), "other", "127.0.0.1", nullptr, c.otherPem, c.otherCert);
        MakeCertificate(dir.path(), "wrongname", "elsewhere.invalid", nullptr, c.wrongNamePem, c.wrongNameCert);
        std::string ignored;
        MakeCertificate(dir.path(), "encrypted", "127.0.0.1", TestCertificates::kKeyPassword, c.encryptedKeyPem,
                        ignored);
        return c;
    }();
    return certificates;
}

size_t HeapBytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool HeapMeasureWorks() {
    const size_t before = HeapBytesInUse();
    static char* volatile sink = nullptr;
    sink = new char[8u << 20];
    sink[0] = 1;
    const size_t during = HeapBytesInUse();
    delete[] sink;
    sink = nullptr;
    return during >= before + (8u << 20);
}

// ---------------------------------------------------------------- handlers

TestHandlers::Upload TestHandlers::LastUpload() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

int TestHandlers::Test(struct soap*, unsigned int ulValue, unsigned int& ulErrorCode) {
    ulErrorCode = ulValue + 1;
    return SOAP_OK;
}

int TestHandlers::Agent__setupDimeWrite(struct soap* soap, unsigned int*, char*, char*, struct empty*) {
    try {
        DimeClearHooks(soap);
        DimeReceiveToFile(soap, uploadTarget);
    } catch (const Exception& e) {
        return Fault(soap, e.what(), e.code());
    }
    return SOAP_OK;
}

int TestHandlers::Agent__installFile(struct soap* soap, unsigned int*, struct xsd__base64Binary* file, struct empty*) {
    Upload upload;
    upload.heapInUse = HeapBytesInUse();
    upload.streamed = DimeReceivedFile(soap);
    upload.streamedSize = DimeReceivedSize(soap);
    if (file) {
        upload.valueSize = file->__size;
        upload.type = file->type ? file->type : "";
        if (file->options) {
            // Option type (2 bytes), text length (2 bytes), text.
            const auto* o = reinterpret_cast<const unsigned char*>(file->options);
            upload.option.assign(file->options + 4, static_cast<size_t>((o[2] << 8) | o[3]));
        }
        if (!upload.streamed && file->__ptr && file->__size > 0)
            upload.inlineBytes.assign(reinterpret_cast<const char*>(file->__ptr), static_cast<size_t>(file->__size));
    }
    if (clearAfterUpload) DimeClearHooks(soap);
    std::lock_guard<std::mutex> lock(m_mutex);
    upload.calls = m_last.calls + 1;
    m_last = upload;
    return SOAP_OK;
}

int TestHandlers::Agent__getFile(struct soap* soap, unsigned int*, char*, struct Agent__getFileResponse& result) {
    try {
        DimeClearHooks(soap);
        DimeSendFile(soap, result.file, downloadSource, "application/binary", "filename");
    } catch (const Exception& e) {
        return Fault(soap, e.what(), e.code());
    }
    return SOAP_OK;
}

// ---------------------------------------------------------------- listener

bool CountingFactory::VerifyCaller(struct soap* soap) {
    ++accepted;
    if (refuseCallers) return false;
    return SoapSessionFactory::VerifyCaller(soap);
}

SrvSoapDispatcher* CountingFactory::spawnThread(struct soap* soap) {
    if (noDispatcher) return nullptr;
    return SoapSessionFactory::spawnThread(soap);
}

namespace {

int ServeLoggedIn(struct soap* soap) {
    KvSoapSetLoggedIn(soap, true);
    return KvSoapServe(soap, soap_serve_request);
}

}  // namespace

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(const Options& options) : m_ssl(options.ssl) {
    SoapSessionFactoryConfig config;
    config.namespaces = agent_namespaces;
    config.serve = options.loggedIn ? ServeLoggedIn : options.serve;
    config.serveRequest = soap_serve_request;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.sessionCount = options.sessionCount;
    config.requestTimeout = options.requestTimeout;
    config.anonymousMaxBytes = kSoapAnonymousMaxBytes;
    config.useSsl = options.ssl;
    config.keyFile = options.keyFile;
    config.keyPassword = options.keyPassword;
    m_factory = std::make_unique<CountingFactory>(config);
    WireHandlers::Bind(m_factory->GetSoap(), &m_handlers);
}

LoopbackServer::~LoopbackServer() { Stop(); }

bool LoopbackServer::Start() { return m_factory->Start() && m_factory->WaitListening(60000); }

void LoopbackServer::Stop() { m_factory->Stop(-1); }

std::string LoopbackServer::endpoint() const {
    return std::string(m_ssl ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

ClientContext::ClientContext(bool keepAlive) : m_soap(KvSoapNewContext(SoapContextRole::Client)) {
    if (!m_soap) throw std::bad_alloc();
    if (keepAlive) soap_set_mode(m_soap, SOAP_IO_KEEPALIVE);
}

ClientContext::~ClientContext() { KvSoapFreeContext(m_soap); }

// ---------------------------------------------------------------- raw exchanges

RawReply RawExchange(int port, const std::string& bytes, bool shutdownWrite) {
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    // A server that never answers fails the test instead of hanging it.
    timeval timeout{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address = kvtest::LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server stopped reading
        sent += static_cast<size_t>(n);
    }
    if (shutdownWrite) ::shutdown(fd, SHUT_WR);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            reply.bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        reply.closed = n == 0 || errno == ECONNRESET;
        break;
    }
    ::close(fd);
    return reply;
}

std::string HttpPost(const std::string& body) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string Envelope(const std::string& body, const std::string& prolog) {
    return prolog +
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:Agent=\"urn:EnterpriseAgent\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
