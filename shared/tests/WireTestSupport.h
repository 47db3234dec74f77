#pragma once

// Socket-free message rendering and parsing for wire tests: a message is written into a
// string and read back from one, through the same envelope, header and body calls that the
// generated client stubs and server dispatchers make.

#include "Namespaces.h"
#include "enterpriseH.h"

#include <functional>
#include <sstream>
#include <string>

class WireTestContext {
public:
    explicit WireTestContext(const struct Namespace *table = server_namespaces);
    ~WireTestContext();
    WireTestContext(const WireTestContext &) = delete;
    WireTestContext &operator=(const WireTestContext &) = delete;

    struct soap *soap() const {
        return m_soap;
    }

    // Writes one SOAP-encoded message; `serialize` marks what the body holds (for shared
    // references), `put` writes the body's element. Returns the whole message text.
    std::string write(const std::function<void(struct soap *)> &serialize,
                      const std::function<int(struct soap *)> &put);

    // Reads one message; `get` reads the body's element and returns null on failure.
    // Returns the context's error number (0 when the whole message was read).
    int read(const std::string &message, const std::function<void *(struct soap *)> &get);

    template <class T>
    std::string writeRecord(const T &record, const char *tag) {
        return write([&](struct soap *s) { record.soap_serialize(s); },
                     [&](struct soap *s) { return record.soap_put(s, tag, ""); });
    }

    template <class T>
    int readRecord(const std::string &message, T &record, const char *tag) {
        return read(message, [&](struct soap *s) {
            record.soap_default(s);  // as the generated stubs do before reading
            return record.soap_get(s, tag, NULL);
        });
    }

private:
    struct soap *m_soap;
    std::ostringstream m_out;
    std::istringstream m_in;
};

// A message envelope around `body`, declaring the prefixes that test messages use.
std::string wireEnvelope(const std::string &body, const std::string &header = "");

// The content of the SOAP body of a written message (between its start and end tags).
std::string wireBody(const std::string &message);

// The start tag of the envelope of a written message.
std::string wireEnvelopeStartTag(const std::string &message);
