/*
 * Converts between raw bytes and the parts of a signature: the record inside it, the block that
 * carries it, and the text and length of the older trailer. BuildBlock and ParseBlock mirror each
 * other (start marker, encoding letter, entries, trailer, end marker), so a change to one needs
 * the same change in the other. A reader works from the end: FindLastEndMarker finds the marker,
 * ReadBlockLength takes the length stored before it, and ParseBlock checks the bytes cut out with
 * it. The methods share no state and touch no file or key.
 */
#include "signature/CSignatureFormat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// There is no bounds check: the caller must make sure that four bytes follow pos.
uint32_t GetLe32(std::string_view data, size_t pos) {
    return GetLe32(reinterpret_cast<const uint8_t*>(data.data() + pos));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

CSignatureFormat::Bytes256 CSignatureFormat::MakeRecord(const Content& content, const Sha256& keyId) {
    // Starts from zeros, so bytes that no field covers are fixed and equal content with an equal
    // key id gives an equal record.
    Bytes256 record{};
    std::copy(kRecordMarker.begin(), kRecordMarker.end(), record.begin());
    PutLe32(record.data() + kRecordLengthLow, static_cast<uint32_t>(content.length));
    PutLe32(record.data() + kRecordLengthHigh, static_cast<uint32_t>(content.length >> 32));
    std::copy(content.md5First.begin(), content.md5First.end(), record.begin() + kRecordMd5First);
    std::copy(content.md5All.begin(), content.md5All.end(), record.begin() + kRecordMd5All);
    std::copy(content.sha256.begin(), content.sha256.end(), record.begin() + kRecordSha256);
    std::copy(keyId.begin(), keyId.end(), record.begin() + kRecordKeyId);
    return record;
}

bool CSignatureFormat::HasRecordMarker(const Bytes256& record) {
    return std::equal(kRecordMarker.begin(), kRecordMarker.end(), record.begin());
}

uint32_t CSignatureFormat::RecordLengthLow(const Bytes256& record) { return GetLe32(record.data() + kRecordLengthLow); }

uint32_t CSignatureFormat::RecordLengthHigh(const Bytes256& record) {
    return GetLe32(record.data() + kRecordLengthHigh);
}

std::string CSignatureFormat::BuildBlock(const Block& block) {
    if (block.encoding != kEncodingBinary && block.encoding != kEncodingText)
        throw std::invalid_argument("signature block encoding must be 'B' or 'T'");
    std::string out(kStartMarker);
    out += block.encoding;
    for (const Entry& entry : block.entries) {
        AppendHex32(out, entry.type);
        out += entry.key;
        if (entry.type == kEntrySignature) {
            if (entry.value.size() != kKeyBytes)
                throw std::invalid_argument("a signature entry holds exactly 256 bytes");
            // The length field counts hexadecimal digits in both encodings, although the binary
            // one stores half as many bytes; ParseBlock halves it again.
            AppendHex32(out, kSignatureDigits);
            if (block.encoding == kEncodingBinary)
                out += entry.value;
            else
                out += ToHex(reinterpret_cast<const uint8_t*>(entry.value.data()), entry.value.size());
        } else {
            AppendHex32(out, static_cast<uint32_t>(entry.value.size()));
            out += entry.value;
        }
    }
    // The total covers the whole block, with both markers and the trailer itself. In the trailer
    // it takes bytes 0 to 3, the version byte 4, the entry count bytes 5 to 8 and the letter byte
    // 9.
    const size_t total = out.size() + kTrailerBytes + kMarkerLength;
    uint8_t trailer[kTrailerBytes];
    PutLe32(trailer, static_cast<uint32_t>(total));
    trailer[4] = kTrailerVersion;
    PutLe32(trailer + 5, static_cast<uint32_t>(block.entries.size()));
    trailer[9] = static_cast<uint8_t>(kTrailerLetter);
    out.append(reinterpret_cast<const char*>(trailer), kTrailerBytes);
    out += kEndMarker;
    return out;
}

size_t CSignatureFormat::FindLastEndMarker(std::string_view tail) { return tail.rfind(kEndMarker); }

bool CSignatureFormat::ReadBlockLength(std::string_view data, size_t markerPos, uint32_t& blockLength) {
    // With less than a trailer before the marker, the subtraction below would wrap. The length
    // read is only what the file claims; the caller has to check it against the data.
    if (markerPos < kTrailerBytes || markerPos > data.size()) return false;
    blockLength = GetLe32(data, markerPos - kTrailerBytes);
    return true;
}

int32_t CSignatureFormat::ParseBlock(std::string_view block, Block& parsed) {
    parsed = Block{};
    if (block.size() < kMinBlockBytes || block.substr(0, kMarkerLength) != kStartMarker ||
        block.substr(block.size() - kMarkerLength) != kEndMarker)
        return kParseBadBlock;
    const size_t trailerPos = block.size() - kMarkerLength - kTrailerBytes;
    if (GetLe32(block, trailerPos) != block.size() || static_cast<uint8_t>(block[trailerPos + 4]) != kTrailerVersion ||
        block[trailerPos + 9] != kTrailerLetter)
        return kParseBadBlock;
    const uint32_t count = GetLe32(block, trailerPos + 5);

    parsed.encoding = block[kMarkerLength];
    if (parsed.encoding != kEncodingBinary && parsed.encoding != kEncodingText) return kParseBadSignature;

    size_t pos = kMarkerLength + kHeaderBytes;
    // The count needs no limit of its own: each entry uses up at least its header, so a count that
    // is too large runs into the trailer and fails.
    for (uint32_t i = 0; i < count; ++i) {
        // The space left is compared instead of a sum, which relies on pos never passing
        // trailerPos; both checks in this loop keep it so.
        if (trailerPos - pos < kEntryHeaderBytes) return kParseBadBlock;
        Entry entry;
        uint32_t length = 0;
        // An entry header is 8 digits of type, the key letter at offset 8 and 8 digits of length
        // from offset 9.
        if (!ParseHex32(block.substr(pos, 8), entry.type) || !ParseHex32(block.substr(pos + 9, 8), length))
            return kParseBadBlock;
        entry.key = block[pos + 8];
        pos += kEntryHeaderBytes;
        const bool rawSignature = entry.type == kEntrySignature && parsed.encoding == kEncodingBinary;
        if (entry.type == kEntrySignature && length != kSignatureDigits) return kParseBadSignature;
        // A length field of 512 thus stands for 256 stored bytes in a binary signature and for 512
        // in a text one. Other entries are stored as they are in either encoding.
        const size_t stored = rawSignature ? length / 2 : length;
        if (trailerPos - pos < stored) return kParseBadBlock;
        const std::string_view value = block.substr(pos, stored);
        pos += stored;
        if (entry.type == kEntrySignature) {
            if (rawSignature) {
                entry.value.assign(value);
            } else {
                entry.value.assign(kKeyBytes, '\0');
                if (!FromHex(value, reinterpret_cast<uint8_t*>(entry.value.data()), kKeyBytes))
                    return kParseBadSignature;
            }
        } else {
            entry.value.assign(value);
        }
        parsed.entries.push_back(std::move(entry));
    }
    // The entries must end exactly at the trailer; stray bytes between them make the block bad.
    return pos == trailerPos ? kParseOk : kParseBadBlock;
}

void CSignatureFormat::ScrambleLegacyLength(uint8_t* bytes) {
    // A 32-bit state from the seed, stepped once per byte: each step yields a
    // byte in 1..251 (the state modulo 251, plus one) and advances the state
    // by a value derived from it.
    uint32_t state = kLegacyScrambleSeed;
    for (int i = 0; i < 4; ++i) {
        // The mask depends only on the seed and the position, not on the data, so a second call
        // restores the bytes and one method serves both directions.
        bytes[i] ^= static_cast<uint8_t>(state % 251u + 1u);
        state += (state >> 3) ^ 0x9E3779B9u;
    }
}

bool CSignatureFormat::DecodeLegacyText(std::string_view digits, Bytes256& signature) {
    if (digits.size() != 2 * kKeyBytes) return false;
    for (size_t group = 0; group < kKeyBytes / 4; ++group) {
        uint32_t value = 0;
        if (!ParseHex32(digits.substr(group * 8, 8), value)) return false;
        // Each group of eight digits is one number, stored most significant byte first: 12AB34CD
        // becomes 12 AB 34 CD.
        for (int i = 0; i < 4; ++i) signature[group * 4 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return true;
}

std::string CSignatureFormat::ToHex(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        out += kHexDigits[data[i] >> 4];
        out += kHexDigits[data[i] & 0x0F];
    }
    return out;
}

void CSignatureFormat::AppendHex32(std::string& out, uint32_t value) {
    // Always writes eight digits with leading zeros, so 512 becomes 00000200 and the fields keep a
    // fixed width.
    for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0x0F];
}

bool CSignatureFormat::ParseHex32(std::string_view digits, uint32_t& value) {
    // The exact size also catches a substr that was cut short at the end of the data. After a bad
    // digit the value holds only the digits before it.
    if (digits.size() != 8) return false;
    value = 0;
    for (char c : digits) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

bool CSignatureFormat::FromHex(std::string_view digits, uint8_t* out, size_t outSize) {
    if (digits.size() != 2 * outSize) return false;
    for (size_t i = 0; i < outSize; ++i) {
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // The first digit of a pair is the high half: A3 gives 10 * 16 + 3 = 163. Bytes before a
        // bad digit have already been written when false is returned.
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}
