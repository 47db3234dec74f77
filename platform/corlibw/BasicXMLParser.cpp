/*
 * Turns expat's start, text and end events into the onBranch, onElement and related callbacks of
 * BasicXMLParser. parse and parseBuffer each create a Run, which holds the state of one parse, and
 * feed it bytes until the last piece. An element is not reported when its start tag is seen but
 * when its first child starts or its end tag arrives, because only then is it known whether it is
 * a branch or a leaf. An exception from a callback is kept, stops expat and is thrown again from
 * Feed.
 */
#include "corlibw/BasicXMLParser.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include <expat.h>

namespace {

bool IsXmlWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool OnlyWhiteSpace(const std::string& text) {
    for (char c : text) {
        if (!IsXmlWhiteSpace(c)) return false;
    }
    return true;
}

// out = the UTF-8 text as a wide string, reusing out's room (names and
// texts of a document are mostly ASCII).
void AssignUtf8(std::wstring& out, std::string_view text) {
    // One byte of 0x80 or more sends the whole text through Utf8ToWide; otherwise each byte is its
    // own character and is widened in place.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = Utf8ToWide(text);
            return;
        }
    }
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<wchar_t>(text[i]);
}

}  // namespace

// One parse: the expat parser, the open elements and the first failure.
class BasicXMLParser::Run {
public:
    Run(BasicXMLParser& owner, std::wstring source) : m_owner(owner), m_source(std::move(source)) {
        m_parser = XML_ParserCreate(nullptr);
        if (!m_parser) throw Exception(L"Cannot create an XML parser", ENOMEM);
        // The handlers are static functions called from C; this pointer is how they get back to
        // the Run.
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &Run::Start, &Run::End);
        XML_SetCharacterDataHandler(m_parser, &Run::Text);
        XML_SetStartDoctypeDeclHandler(m_parser, &Run::Doctype);
        XML_SetEntityDeclHandler(m_parser, &Run::EntityDecl);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Run() { XML_ParserFree(m_parser); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Feeds bytes; last marks the end of the document.
    void Feed(const char* data, size_t size, bool last) {
        // The loop also runs for size 0 when last is set, since expat must still be told that the
        // document has ended to report one that is cut short.
        while (size > 0 || last) {
            // XML_Parse takes an int length, so large input is cut: 2^30 + 5 bytes go in as 2^30
            // and then 5, and only the second piece is marked final.
            const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
            const bool final = last && static_cast<size_t>(chunk) == size;
            if (XML_Parse(m_parser, data, chunk, final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) Fail();
            data += chunk;
            size -= static_cast<size_t>(chunk);
            if (final) break;
        }
    }

private:
    // An open element. The records of the stack are kept and reused, so
    // that their strings keep their room from element to element.
    struct Open {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> attributes;
        size_t attributeCount = 0;
        std::string text;  // UTF-8, as expat gives it
        bool announced = false;
    };

    // The order matters: a stopped parser reports only that it was aborted, so a stored callback
    // exception or refusal text is used ahead of expat's own message. Line and column count from
    // the first byte fed, which for a parse with an offset is not the start of the file.
    [[noreturn]] void Fail() {
        if (m_callbackError) std::rethrow_exception(m_callbackError);
        const auto line = XML_GetCurrentLineNumber(m_parser);
        const auto column = XML_GetCurrentColumnNumber(m_parser);
        std::wstring reason = m_refusal.empty() ? Utf8ToWide(XML_ErrorString(XML_GetErrorCode(m_parser))) : m_refusal;
        throw Exception(L"XML error in " + m_source + L" at line " + std::to_wstring(line) + L", column " +
                            std::to_wstring(column) + L": " + reason,
                        EBADMSG);
    }

    void Stop() { XML_StopParser(m_parser, XML_FALSE); }

    // Callbacks run inside expat's C code, which an exception must not unwind through, so it is
    // stored here for Fail to rethrow. Expat may still deliver an event after being stopped; the
    // first check keeps such events from the owner.
    template <typename F>
    void Guard(F&& body) {
        if (m_callbackError || !m_refusal.empty()) return;
        try {
            body();
        } catch (...) {
            m_callbackError = std::current_exception();
            Stop();
        }
    }

    // The root has depth 0, its children depth 1.
    int Depth() const { return static_cast<int>(m_depth) - 1; }
    Open& Innermost() { return m_open[m_depth - 1]; }

    // Reports the element with its attributes right after it, so a callback always knows whether
    // they belong to a branch or a leaf.
    void Announce(Open& e, int depth, bool branch) {
        e.announced = true;
        if (branch)
            m_owner.onBranch(depth, e.name);
        else
            m_owner.onElement(depth, e.name);
        for (size_t i = 0; i < e.attributeCount; ++i)
            m_owner.onAttribute(depth, e.attributes[i].first, e.attributes[i].second);
        e.attributeCount = 0;
    }

    void Contents(int depth, const Open& e) {
        AssignUtf8(m_contents, e.text);
        m_owner.onElementContents(depth, e.name, m_contents);
    }

    static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* run = static_cast<Run*>(self);
        run->Guard([&] {
            // A child has started, so the parent is a branch. For <a x="1"><b>hi</b></a> the calls
            // are onBranch(0, a), onAttribute(0, x, 1), onElement(1, b), onElementContents(1, b,
            // hi), onEndElement(1, b), onEndBranch(0, a). This comes before emplace_back, which
            // may move the records.
            if (run->m_depth > 0 && !run->Innermost().announced) run->Announce(run->Innermost(), run->Depth(), true);
            if (run->m_depth == run->m_open.size()) run->m_open.emplace_back();
            Open& e = run->m_open[run->m_depth++];
            AssignUtf8(e.name, name);
            // The vector may hold more pairs from an earlier element; only the first
            // attributeCount belong to this one.
            e.attributeCount = 0;
            for (size_t i = 0; atts[i] && atts[i + 1]; i += 2) {
                if (e.attributeCount == e.attributes.size()) e.attributes.emplace_back();
                auto& attribute = e.attributes[e.attributeCount++];
                AssignUtf8(attribute.first, atts[i]);
                AssignUtf8(attribute.second, atts[i + 1]);
            }
            e.text.clear();
            e.announced = false;
        });
    }

    static void XMLCALL End(void* self, const XML_Char*) {
        auto* run = static_cast<Run*>(self);
        run->Guard([&] {
            Open& e = run->Innermost();
            const int depth = run->Depth();
            // The record stays in place for the callbacks; the next element
            // at this depth takes it over.
            --run->m_depth;
            if (!e.announced) {
                run->Announce(e, depth, false);
                // A leaf's text is reported even if it is all white space, while a branch drops
                // such text below, since it is usually just indentation between children.
                if (!e.text.empty()) run->Contents(depth, e);
                run->m_owner.onEndElement(depth, e.name);
            } else {
                // A branch's text arrives joined and after its children: <a>x<b/>y</a> gives "xy"
                // for a once b has ended.
                if (!OnlyWhiteSpace(e.text)) run->Contents(depth, e);
                run->m_owner.onEndBranch(depth, e.name);
            }
        });
    }

    static void XMLCALL Text(void* self, const XML_Char* s, int len) {
        auto* run = static_cast<Run*>(self);
        // Expat may deliver one text in several pieces, so they are appended and converted only
        // when the element ends; a multi-byte character is then never converted in parts.
        if (run->m_depth > 0 && len > 0) run->Innermost().text.append(s, static_cast<size_t>(len));
    }

    static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* run = static_cast<Run*>(self);
        // A non-empty m_refusal also makes Guard drop later events, and becomes the reason in the
        // exception.
        run->m_refusal = L"a DOCTYPE declaration is not accepted";
        run->Stop();
    }

    static void XMLCALL EntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* run = static_cast<Run*>(self);
        run->m_refusal = L"entity declarations are not accepted";
        run->Stop();
    }

    BasicXMLParser& m_owner;
    std::wstring m_source;
    XML_Parser m_parser = nullptr;
    std::vector<Open> m_open;  // the open elements are the first m_depth
    size_t m_depth = 0;
    std::wstring m_contents;
    std::exception_ptr m_callbackError;
    std::wstring m_refusal;
};

BasicXMLParser::BasicXMLParser() = default;
BasicXMLParser::~BasicXMLParser() = default;

void BasicXMLParser::onElement(int, const std::wstring&) {}
void BasicXMLParser::onAttribute(int, const std::wstring&, const std::wstring&) {}
void BasicXMLParser::onElementContents(int, const std::wstring&, const std::wstring&) {}
void BasicXMLParser::onBranch(int, const std::wstring&) {}
void BasicXMLParser::onEndBranch(int, const std::wstring&) {}
void BasicXMLParser::onEndElement(int, const std::wstring&) {}

// The largest length stands for reading to the end of the file.
void BasicXMLParser::parse(const std::wstring& path) { parse(path, 0, UINT64_MAX); }

void BasicXMLParser::parse(const std::wstring& path, uint64_t offset, uint64_t length) {
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "rbe");
    if (!file) {
        const int err = errno;
        throw Exception(L"Cannot open file \"" + path + L"\": " + Utf8ToWide(std::strerror(err)), err);
    }
    // Closes the file on every way out, including exceptions from the read, the parser or a
    // callback.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    if (offset > 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        const int err = errno;
        throw Exception(L"Cannot seek in file \"" + path + L"\": " + Utf8ToWide(std::strerror(err)), err);
    }
    Run run(*this, L"\"" + path + L"\"");
    std::vector<char> buffer(64 * 1024);
    uint64_t left = length;
    for (;;) {
        const size_t want = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
        const size_t n = want == 0 ? 0 : std::fread(buffer.data(), 1, want, file);
        if (n < want && std::ferror(file)) {
            const int err = errno ? errno : EIO;
            throw Exception(L"Cannot read file \"" + path + L"\": " + Utf8ToWide(std::strerror(err)), err);
        }
        left -= n;
        // A short read means end of file, and left == 0 the end of the requested range. With
        // length 100000 the reads are 65536 and 34464 bytes, and the second is last. A file that
        // ends exactly on a full buffer takes one more, empty read to finish.
        const bool last = n < want || left == 0;
        run.Feed(buffer.data(), n, last);
        if (last) break;
    }
}

void BasicXMLParser::parseBuffer(const void* data, size_t size) {
    Run run(*this, L"the XML text");
    run.Feed(static_cast<const char*>(data), size, true);
}

void BasicXMLParser::save(const BasicXmlTree& tree, const std::wstring& path) { WriteFileAtomic(path, tree.toXml()); }
