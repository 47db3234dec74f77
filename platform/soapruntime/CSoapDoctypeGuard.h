#pragma once
// Finds a document type declaration in the XML part of an inbound SOAP message
// while it streams in, so that the message can be refused before it is parsed
// further. The runtime's parser skips a DOCTYPE silently; the system refuses it.
// It also counts the attributes of each element and refuses an element with
// more than kMaxAttributes of them (the parser's cost grows with the square of
// their number, and no request of the schema needs many).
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
    static constexpr size_t kMaxAttributes = 1000;

    // Starts a new message body of the given kind.
    void Reset(Body body);
    // Stops looking until the next Reset.
    void Disable();
    // Feeds the next bytes of the body; false once a DOCTYPE or an element
    // with too many attributes was seen (and every later call, until Reset).
    bool Feed(const char* data, size_t size);

    bool Found() const { return m_found; }
    // Whether the refusal was for the attributes of an element.
    bool TooManyAttributes() const { return m_found && m_tooManyAttributes; }
    bool Active() const { return m_phase != Phase::Off && m_phase != Phase::Done; }

private:
    enum class Phase { Off, Xml, DimeHeader, DimeSkip, DimeData, DimePad, Done };

    // Where the XML scanner stands: in text, just after "<", after "<!", in a
    // tag (outside or inside a quoted value), a comment, a CDATA section or a
    // processing instruction.
    enum class Markup { Text, Open, Bang, Tag, Value, Comment, CData, Pi };

    void ScanXml(const char* data, size_t size);
    void ScanMarkup(char c);

    Phase m_phase = Phase::Off;
    bool m_found = false;
    size_t m_matched = 0;  // characters of "<!DOCTYPE" matched so far
    unsigned char m_header[12] = {};
    size_t m_headerLen = 0;
    uint64_t m_skip = 0;      // options, id and type of the current record
    uint64_t m_dataLeft = 0;  // data bytes of the current record still to come
    uint64_t m_pad = 0;       // padding after the data
    bool m_chunked = false;   // the current record continues in the next one
    Markup m_markup = Markup::Text;
    char m_quote = 0;           // the quote that closes the current value
    bool m_afterSpace = false;  // a name starting now is an attribute's
    size_t m_attributes = 0;    // of the current tag
    size_t m_bangLength = 0;    // characters after "<!" matched so far
    char m_last[2] = {};        // the two characters before, for the end of comments
    bool m_tooManyAttributes = false;
};
