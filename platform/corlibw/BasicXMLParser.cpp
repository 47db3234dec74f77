#include "corlibw/BasicXMLParser.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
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

}  // namespace

// One parse: the expat parser, the open elements and the first failure.
class BasicXMLParser::Run {
public:
    Run(BasicXMLParser& owner, std::wstring source) : m_owner(owner), m_source(std::move(source)) {
        m_parser = XML_ParserCreate(nullptr);
        if (!m_parser) throw Exception(L"Cannot create an XML parser", ENOMEM);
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
        while (size > 0 || last) {
            const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
            const bool final = last && static_cast<size_t>(chunk) == size;
            if (XML_Parse(m_parser, data, chunk, final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) Fail();
            data += chunk;
            size -= static_cast<size_t>(chunk);
            if (final) break;
        }
    }

private:
    struct Open {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> attributes;
        std::string text;  // UTF-8, as expat gives it
        bool announced = false;
    };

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

    int Depth() const { return static_cast<int>(m_open.size()) - 1; }

    void Announce(Open& e, int depth, bool branch) {
        e.announced = true;
        if (branch)
            m_owner.onBranch(depth, e.name);
        else
            m_owner.onElement(depth, e.name);
        for (const auto& [name, value] : e.attributes) m_owner.onAttribute(depth, name, value);
        e.attributes.clear();
    }

    static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* run = static_cast<Run*>(self);
        run->Guard([&] {
            if (!run->m_open.empty() && !run->m_open.back().announced) run->Announce(run->m_open.back(), run->Depth(), true);
            Open e;
            e.name = Utf8ToWide(name);
            for (size_t i = 0; atts[i] && atts[i + 1]; i += 2) e.attributes.emplace_back(Utf8ToWide(atts[i]), Utf8ToWide(atts[i + 1]));
            run->m_open.push_back(std::move(e));
        });
    }

    static void XMLCALL End(void* self, const XML_Char*) {
        auto* run = static_cast<Run*>(self);
        run->Guard([&] {
            Open e = std::move(run->m_open.back());
            const int depth = run->Depth();
            run->m_open.pop_back();
            if (!e.announced) {
                run->Announce(e, depth, false);
                if (!e.text.empty()) run->m_owner.onElementContents(depth, e.name, Utf8ToWide(e.text));
                run->m_owner.onEndElement(depth, e.name);
            } else {
                if (!OnlyWhiteSpace(e.text)) run->m_owner.onElementContents(depth, e.name, Utf8ToWide(e.text));
                run->m_owner.onEndBranch(depth, e.name);
            }
        });
    }

    static void XMLCALL Text(void* self, const XML_Char* s, int len) {
        auto* run = static_cast<Run*>(self);
        if (!run->m_open.empty() && len > 0) run->m_open.back().text.append(s, static_cast<size_t>(len));
    }

    static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* run = static_cast<Run*>(self);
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
    std::vector<Open> m_open;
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

void BasicXMLParser::parse(const std::wstring& path) { parse(path, 0, UINT64_MAX); }

void BasicXMLParser::parse(const std::wstring& path, uint64_t offset, uint64_t length) {
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "rbe");
    if (!file) {
        const int err = errno;
        throw Exception(L"Cannot open file \"" + path + L"\": " + Utf8ToWide(std::strerror(err)), err);
    }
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
