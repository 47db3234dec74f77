#pragma once
// Finds a document type declaration in the XML part of an inbound SOAP message
// while it streams in, so that the message can be refused before it is parsed
// further. The runtime's parser skips a DOCTYPE silently; the system refuses it.
//
// The guard is fed the decoded body bytes in order (HTTP chunking and
// compression already removed). A plain body is XML from the first byte to the
// last. A DIME body carries the SOAP envelope as the data of its first record
// (possibly split over chunk records); the records after it are attachments,
// which are binary payload and are not looked at.

#include <cstddef>
#include <cstdint>

class CSoapDoctypeGuard {
public:
    enum class Body { Plain, Dime };

    // Starts a new message body of the given kind.
    void Reset(Body body);
    // Stops looking until the next Reset.
    void Disable();
    // Feeds the next bytes of the body; false once a DOCTYPE was seen (and
    // every later call, until Reset).
    bool Feed(const char* data, size_t size);

    bool Found() const { return m_found; }
    bool Active() const { return m_phase != Phase::Off && m_phase != Phase::Done; }

private:
    enum class Phase { Off, Xml, DimeHeader, DimeSkip, DimeData, DimePad, Done };

    void ScanXml(const char* data, size_t size);

    Phase m_phase = Phase::Off;
    bool m_found = false;
    size_t m_matched = 0;        // characters of "<!DOCTYPE" matched so far
    unsigned char m_header[12] = {};
    size_t m_headerLen = 0;
    uint64_t m_skip = 0;         // options, id and type of the current record
    uint64_t m_dataLeft = 0;     // data bytes of the current record still to come
    uint64_t m_pad = 0;          // padding after the data
    bool m_chunked = false;      // the current record continues in the next one
};
