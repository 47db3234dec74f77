#include "FaultServer.h"

#include "FaultServerHandlers.h"
#include "Namespaces.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapServeLoop.h"
#include "soapruntime/SoapSessionFactory.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <sys/socket.h>

namespace {

using PrepareRecv = int (*)(struct soap*, const char*, size_t);
// The runtime's hook that the recording hook hands every received block on to
// (the same function for every listener).
std::atomic<PrepareRecv> g_runtimePrepareRecv{nullptr};

// Every connection counts as logged in: the console's connection stays open
// between its calls, as on the real server once the login succeeded.
int ServeLoggedIn(struct soap* soap) {
    KvSoapSetLoggedIn(soap, true);
    return KvSoapServe(soap, soap_serve_request);
}

struct ContextDeleter {
    void operator()(struct soap* soap) const { KvSoapFreeContext(soap); }
};
using Context = std::unique_ptr<struct soap, ContextDeleter>;

// The name the tests script by: the element without its prefix.
std::string LocalName(const char* element) {
    const char* colon = std::strchr(element, ':');
    return colon ? colon + 1 : element;
}

// The request's message without the HTTP header.
std::string MessageOf(const std::string& received) {
    const size_t headerEnd = received.find("\r\n\r\n");
    return headerEnd == std::string::npos ? received : received.substr(headerEnd + 4);
}

const char kEnvelopeHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>";
const char kEnvelopeTail[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

}  // namespace

class FaultServer::Handlers final : public FaultServerHandlers {
public:
    Handlers() {
        SoapSessionFactoryConfig config;
        config.namespaces = server_namespaces;
        config.serve = ServeLoggedIn;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        listener = std::make_unique<SoapSessionFactory>(config);
        struct soap* soap = listener->GetSoap();
        WireHandlers::Bind(soap, this);
        // Each connection's copy of the context keeps the hook.
        g_runtimePrepareRecv = soap->fpreparerecv;
        soap->fpreparerecv = RecordIncoming;
        if (!listener->Start() || !listener->WaitListening(60000))
            throw std::runtime_error("the fault server does not listen");
    }
    ~Handlers() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        released.notify_all();
        listener->Stop(-1);
        listener.reset();
    }

    int Answer(struct soap* soap, const char* element, const Reader& read, const Unscripted& unscripted) override {
        const std::string operation = LocalName(element);
        std::string request;
        FaultServer::Answer answer;
        {
            std::unique_lock<std::mutex> lock(mutex);
            received.push_back(operation);
            if (auto found = incoming.find(soap); found != incoming.end()) {
                request = MessageOf(found->second);
                incoming.erase(found);
            }
            if (auto found = answers.find(operation); found != answers.end()) answer = found->second;
            ++waiting[operation];
            released.wait(lock, [&] { return stopping || held.count(operation) == 0; });
            --waiting[operation];
        }
        if (!answer) return unscripted();
        const std::string body = answer(request);
        if (body == kCloseWithoutAnswer) {
            // The one answer the schema's server cannot give: none at all.
            // The connection is cut and the serve loop ends without a reply.
            soap->keep_alive = 0;
            if (soap_valid_socket(soap->socket)) ::shutdown(soap->socket, SHUT_RDWR);
            return SOAP_STOP;
        }
        // The scripted body is read as the console reads a reply; the value
        // then lives in that context until the connection's next request.
        Context scripted(KvSoapNewContext(SoapContextRole::Client));
        if (!scripted) return Fault(soap, "The fault server has no memory for a context", -1);
        soap_set_namespaces(scripted.get(), server_namespaces);
        std::istringstream message(kEnvelopeHead + body + kEnvelopeTail);
        scripted->is = &message;
        const int status = read(scripted.get());
        scripted->is = nullptr;
        if (status == SOAP_OK) {
            std::lock_guard<std::mutex> lock(mutex);
            replies[soap] = std::move(scripted);
            return SOAP_OK;
        }
        const bool isFault = status == SOAP_FAULT || status == SOAP_CLI_FAULT || status == SOAP_SVR_FAULT;
        if (isFault && scripted->fault) return SendFault(soap, scripted.get());
        // A script that does not match the operation's reply is the test's
        // mistake: say so in the answer rather than send something else.
        std::string detail;
        {
            std::ostringstream text;
            soap_stream_fault(scripted.get(), text);
            detail = text.str();
        }
        std::fprintf(stderr, "fault server: the answer of %s does not read as its reply: %s\n", operation.c_str(),
                     detail.c_str());
        return Fault(soap, ("The scripted answer of " + operation + " does not read as its reply").c_str(), -1);
    }

    // The fault read from the script, as the server's own: the same code,
    // string and detail.
    int SendFault(struct soap* soap, struct soap* scripted) {
        const char* const* code = soap_faultcode(scripted);
        const char* text = soap_fault_string(scripted);
        const char* detail = soap_fault_detail(scripted);
        const bool client = code && *code && std::strstr(*code, "Client");
        const char* faultText = soap_strdup(soap, text ? text : "");
        const char* faultDetail = detail ? soap_strdup(soap, detail) : nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closeAfterFault) soap->keep_alive = 0;
        }
        return client ? soap_sender_fault(soap, faultText, faultDetail)
                      : soap_receiver_fault(soap, faultText, faultDetail);
    }

    // Keeps what a connection received since its last request, for the
    // answer functions that look into the request.
    static int RecordIncoming(struct soap* soap, const char* data, size_t size) {
        // The runtime reads into the context's buffer and hands each read
        // over from its start; once the HTTP header is parsed it hands the
        // rest of that read over a second time, which is not recorded again.
        auto* self = data == soap->buf ? dynamic_cast<Handlers*>(WireHandlers::Bound(soap)) : nullptr;
        if (self) {
            std::lock_guard<std::mutex> lock(self->mutex);
            std::string& buffer = self->incoming[soap];
            // A new request starts a new record (the one before may have found
            // no handler).
            if (size >= 5 && std::memcmp(data, "POST ", 5) == 0) buffer.clear();
            buffer.append(data, size);
        }
        const PrepareRecv next = g_runtimePrepareRecv.load();
        return next ? next(soap, data, size) : SOAP_OK;
    }

    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    bool closeAfterFault = false;
    std::map<std::string, FaultServer::Answer> answers;
    std::vector<std::string> received;
    std::set<std::string> held;
    std::map<std::string, size_t> waiting;
    std::map<struct soap*, std::string> incoming;
    // The reply value of each connection's last request (its memory).
    std::map<struct soap*, Context> replies;
    std::unique_ptr<SoapSessionFactory> listener;
};

FaultServer::FaultServer() : m_handlers(std::make_unique<Handlers>()) {}

FaultServer::~FaultServer() = default;

int FaultServer::Port() const { return m_handlers->listener->GetPort(); }

void FaultServer::On(const std::string& operation, Answer answer) {
    std::lock_guard<std::mutex> lock(m_handlers->mutex);
    m_handlers->answers[operation] = std::move(answer);
}

void FaultServer::SetCloseAfterFault(bool close) {
    std::lock_guard<std::mutex> lock(m_handlers->mutex);
    m_handlers->closeAfterFault = close;
}

std::vector<std::string> FaultServer::Received() {
    std::lock_guard<std::mutex> lock(m_handlers->mutex);
    return m_handlers->received;
}

void FaultServer::Hold(const std::string& operation) {
    std::lock_guard<std::mutex> lock(m_handlers->mutex);
    m_handlers->held.insert(operation);
}

void FaultServer::Release(const std::string& operation) {
    {
        std::lock_guard<std::mutex> lock(m_handlers->mutex);
        m_handlers->held.erase(operation);
    }
    m_handlers->released.notify_all();
}

size_t FaultServer::Waiting(const std::string& operation) {
    std::lock_guard<std::mutex> lock(m_handlers->mutex);
    const auto found = m_handlers->waiting.find(operation);
    return found == m_handlers->waiting.end() ? 0 : found->second;
}

std::string FaultServer::Fault(const std::string& code, const std::string& text, int errorCode) {
    return "<SOAP-ENV:Fault><faultcode>SOAP-ENV:" + code + "</faultcode><faultstring>" + text +
           "</faultstring><detail><errorcode>" + std::to_string(errorCode) + "</errorcode></detail></SOAP-ENV:Fault>";
}

std::string FaultServer::Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint8_t(bytes[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}
