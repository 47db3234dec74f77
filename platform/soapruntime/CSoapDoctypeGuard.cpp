#include "soapruntime/CSoapDoctypeGuard.h"

#include <algorithm>

namespace {

constexpr char kPattern[] = "<!doctype";
constexpr size_t kPatternLen = sizeof(kPattern) - 1;

// DIME record header: version and flags, type format, then the lengths of the
// options, id, type (16 bits each) and data (32 bits), all big-endian. Each
// field is padded to a multiple of four bytes.
constexpr unsigned char kDimeChunkFlag = 0x01;

uint64_t Pad4(uint64_t n) { return (4 - (n % 4)) % 4; }
uint64_t Padded(uint64_t n) { return n + Pad4(n); }

}  // namespace

void CSoapDoctypeGuard::Reset(Body body) {
    m_found = false;
    m_tooManyAttributes = false;
    m_markup = Markup::Text;
    m_quote = 0;
    m_afterSpace = false;
    m_attributes = 0;
    m_bangLength = 0;
    m_last[0] = m_last[1] = 0;
    m_matched = 0;
    m_headerLen = 0;
    m_skip = m_dataLeft = m_pad = 0;
    m_chunked = false;
    m_phase = body == Body::Plain ? Phase::Xml : Phase::DimeHeader;
}

void CSoapDoctypeGuard::Disable() {
    m_phase = Phase::Off;
    m_found = false;
}

void CSoapDoctypeGuard::ScanMarkup(char c) {
    static constexpr char kCData[] = "[CDATA[";
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    const char before = m_last[1];
    const char twoBefore = m_last[0];
    m_last[0] = m_last[1];
    m_last[1] = c;
    switch (m_markup) {
    case Markup::Text:
        if (c == '<') m_markup = Markup::Open;
        break;
    case Markup::Open:
        m_attributes = 0;
        m_afterSpace = false;
        if (c == '!') {
            m_markup = Markup::Bang;
            m_bangLength = 0;
        } else if (c == '?') {
            m_markup = Markup::Pi;
            m_last[1] = 0;
        } else {
            m_markup = c == '>' ? Markup::Text : Markup::Tag;
        }
        break;
    case Markup::Bang:
        // "<!--" opens a comment, "<![CDATA[" a CDATA section.
        if (c == '-' && m_bangLength < 2 && (m_bangLength == 0 || before == '-')) {
            if (++m_bangLength == 2) m_markup = Markup::Comment;
        } else if (m_bangLength < sizeof(kCData) - 1 && c == kCData[m_bangLength] && before != '-') {
            if (++m_bangLength == sizeof(kCData) - 1) m_markup = Markup::CData;
        } else {
            // Another declaration: scanned as a tag.
            m_markup = Markup::Tag;
            ScanMarkup(c);
            return;
        }
        if (m_markup != Markup::Bang) m_last[0] = m_last[1] = 0;
        break;
    case Markup::Tag:
        if (c == '>') {
            m_markup = Markup::Text;
        } else if (c == '"' || c == '\'') {
            m_markup = Markup::Value;
            m_quote = c;
        } else if (space) {
            m_afterSpace = true;
        } else if (c != '=' && c != '/') {
            // A name after white space or a value begins an attribute (with
            // or without a value: the parser takes both).
            if (m_afterSpace && ++m_attributes > kMaxAttributes) {
                m_tooManyAttributes = true;
                m_found = true;
            }
            m_afterSpace = false;
        } else {
            m_afterSpace = false;
        }
        break;
    case Markup::Value:
        if (c == m_quote) {
            m_markup = Markup::Tag;
            m_afterSpace = true;
        }
        break;
    case Markup::Comment:
        if (c == '>' && before == '-' && twoBefore == '-') m_markup = Markup::Text;
        break;
    case Markup::CData:
        if (c == '>' && before == ']' && twoBefore == ']') m_markup = Markup::Text;
        break;
    case Markup::Pi:
        if (c == '>' && before == '?') m_markup = Markup::Text;
        break;
    }
}

void CSoapDoctypeGuard::ScanXml(const char* data, size_t size) {
    for (size_t i = 0; i < size && !m_found; ++i) {
        ScanMarkup(data[i]);
        if (m_found) break;
        char c = data[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == kPattern[m_matched]) {
            if (++m_matched == kPatternLen) m_found = true;
        } else {
            // '<' occurs only at the start of the pattern.
            m_matched = c == '<' ? 1 : 0;
        }
    }
}

bool CSoapDoctypeGuard::Feed(const char* data, size_t size) {
    while (size > 0 && !m_found) {
        switch (m_phase) {
        case Phase::Off:
        case Phase::Done: return true;
        case Phase::Xml:
            ScanXml(data, size);
            size = 0;
            break;
        case Phase::DimeHeader: {
            const size_t take = std::min(size, sizeof(m_header) - m_headerLen);
            std::copy(data, data + take, m_header + m_headerLen);
            m_headerLen += take;
            data += take;
            size -= take;
            if (m_headerLen == sizeof(m_header)) {
                const uint64_t options = (uint64_t(m_header[2]) << 8) | m_header[3];
                const uint64_t id = (uint64_t(m_header[4]) << 8) | m_header[5];
                const uint64_t type = (uint64_t(m_header[6]) << 8) | m_header[7];
                m_dataLeft = (uint64_t(m_header[8]) << 24) | (uint64_t(m_header[9]) << 16) |
                             (uint64_t(m_header[10]) << 8) | m_header[11];
                m_skip = Padded(options) + Padded(id) + Padded(type);
                m_pad = Pad4(m_dataLeft);
                m_chunked = (m_header[0] & kDimeChunkFlag) != 0;
                m_headerLen = 0;
                m_phase = Phase::DimeSkip;
            }
            break;
        }
        case Phase::DimeSkip: {
            const uint64_t take = std::min<uint64_t>(size, m_skip);
            m_skip -= take;
            data += take;
            size -= take;
            if (m_skip == 0) m_phase = Phase::DimeData;
            break;
        }
        case Phase::DimeData: {
            const uint64_t take = std::min<uint64_t>(size, m_dataLeft);
            ScanXml(data, static_cast<size_t>(take));
            m_dataLeft -= take;
            data += take;
            size -= take;
            if (m_dataLeft == 0) m_phase = Phase::DimePad;
            break;
        }
        case Phase::DimePad: {
            const uint64_t take = std::min<uint64_t>(size, m_pad);
            m_pad -= take;
            data += take;
            size -= take;
            if (m_pad == 0) m_phase = m_chunked ? Phase::DimeHeader : Phase::Done;
            break;
        }
        }
        // A record whose lengths are all zero moves on without consuming input.
        if (m_phase == Phase::DimeSkip && m_skip == 0) m_phase = Phase::DimeData;
        if (m_phase == Phase::DimeData && m_dataLeft == 0) m_phase = Phase::DimePad;
        if (m_phase == Phase::DimePad && m_pad == 0) m_phase = m_chunked ? Phase::DimeHeader : Phase::Done;
    }
    return !m_found;
}
