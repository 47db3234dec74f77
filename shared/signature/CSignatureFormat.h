#pragma once
// The layout of the signature that a signed file carries. The agent's
// verifier reads it and the signing tool (tools/KvSign) writes it; both
// compile this unit, so the two cannot drift apart.
//
// A signed file ends with a signature block, optionally followed by data that
// was added after signing (such as a certificate table of an executable):
//
//   block   := start-marker header entry* trailer end-marker
//   header  := encoding letter: 'B' (the signature entry's value is 256 raw
//              bytes) or 'T' (it is 512 hexadecimal digits)
//   entry   := hex8(type) key-letter hex8(length) value
//              length counts hexadecimal digits; the value is that many
//              digits, except the value of a signature entry (type 3) under
//              header 'B', which is length/2 raw bytes. The key letter names
//              the key of a signature entry ('P' primary, 'D' second); other
//              entries carry '-'.
//   trailer := u32 block length | u8 version (1) | u32 entry count | 'B'
//              (little-endian; the block length counts the whole block from
//              the first byte of the start marker to the last of the end
//              marker)
//
// hex8 is a 32-bit value as eight hexadecimal digits, most significant digit
// first; either case of A to F is read, upper case is written.
//
// The signature is a raw RSA-2048 operation (public exponent 65537, no
// padding) on the 256-byte signed record, every number most significant byte
// first. The record (numbers little-endian):
//
//   0   6 bytes   record marker "ORLSIG" (its first byte is below 0x80, so
//                 the record is always below a 2048-bit modulus)
//   6   u32       content length (file length less the excluded ranges),
//                 low word
//   10  u32       content length, high word (0 below 4 GiB)
//   14  16 bytes  MD5 of the first at most 4096 bytes of the content
//   30  16 bytes  MD5 of the content
//   46  32 bytes  SHA-256 of the content
//   78  32 bytes  SHA-256 of the signing key's modulus (not checked; names
//                 the key for people who look at a file)
//   110..255      zero
//
// The older trailer format, which is only read: the file's last byte is 'B'
// (the 256 bytes before it are the signature) or 'T' (the 512 hexadecimal
// digits before it are); the record holds the scrambled file length at
// offset 20 and the MD5 of all bytes before the signature at offset 32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSignatureFormat {
public:
    using Bytes256 = std::array<uint8_t, 256>;
    using Md5 = std::array<uint8_t, 16>;
    using Sha256 = std::array<uint8_t, 32>;

    static constexpr size_t kKeyBytes = 256;
    static constexpr uint32_t kPublicExponent = 65537;

    static constexpr size_t kMarkerLength = 16;
    static constexpr std::string_view kStartMarker = "-ORLANI-SIG-BEG-";
    static constexpr std::string_view kEndMarker = "-ORLANI-SIG-END-";

    // How many bytes at the end of a file are searched for the end marker.
    static constexpr uint64_t kTailScanBytes = 656536;
    // The first part of the content that one of the digests covers.
    static constexpr uint64_t kFirstPartBytes = 4096;

    // Record layout.
    static constexpr std::array<uint8_t, 6> kRecordMarker = {'O', 'R', 'L', 'S', 'I', 'G'};
    static constexpr size_t kRecordLengthLow = 6;
    static constexpr size_t kRecordLengthHigh = 10;
    static constexpr size_t kRecordMd5First = 14;
    static constexpr size_t kRecordMd5All = 30;
    static constexpr size_t kRecordSha256 = 46;
    static constexpr size_t kRecordKeyId = 78;

    // Block layout.
    static constexpr char kEncodingBinary = 'B';
    static constexpr char kEncodingText = 'T';
    static constexpr char kKeyPrimary = 'P';
    static constexpr char kKeySecond = 'D';
    static constexpr char kKeyNone = '-';
    static constexpr uint32_t kEntrySignature = 3;
    static constexpr uint32_t kSignatureDigits = 512;
    static constexpr size_t kHeaderBytes = 1;
    static constexpr size_t kEntryHeaderBytes = 17;
    static constexpr size_t kTrailerBytes = 10;
    static constexpr char kTrailerLetter = 'B';
    static constexpr uint8_t kTrailerVersion = 1;
    // The smallest block: markers, header and trailer without entries.
    static constexpr size_t kMinBlockBytes = 2 * kMarkerLength + kHeaderBytes + kTrailerBytes;

    // Older trailer format.
    static constexpr size_t kLegacyLengthOffset = 20;
    static constexpr size_t kLegacyMd5Offset = 32;
    static constexpr uint32_t kLegacyScrambleSeed = 0x4F524C41u;

    // What a signature covers, computed from a file.
    struct Content {
        uint64_t length = 0;
        Md5 md5First{};
        Md5 md5All{};
        Sha256 sha256{};
    };

    // One entry of a block. The value of a signature entry is its 256 bytes
    // (whatever the block's encoding); the value of any other entry is its
    // hexadecimal text as it stands.
    struct Entry {
        uint32_t type = 0;
        char key = kKeyNone;
        std::string value;
    };

    struct Block {
        char encoding = kEncodingBinary;
        std::vector<Entry> entries;
    };

    // Results of ParseBlock, in the verifier's codes.
    static constexpr int32_t kParseOk = 0;
    static constexpr int32_t kParseBadSignature = 8;  // unknown encoding, bad signature entry
    static constexpr int32_t kParseBadBlock = 10;     // the block's structure does not hold

    // The record a signature is made of.
    static Bytes256 MakeRecord(const Content& content, const Sha256& keyId);
    // Whether a record begins with the record marker.
    static bool HasRecordMarker(const Bytes256& record);
    // The content length words of a record.
    static uint32_t RecordLengthLow(const Bytes256& record);
    static uint32_t RecordLengthHigh(const Bytes256& record);

    // A whole block, from the first byte of the start marker to the last of
    // the end marker. Throws std::invalid_argument for an encoding other than
    // 'B' and 'T', or a signature entry whose value is not 256 bytes.
    static std::string BuildBlock(const Block& block);

    // Where the last end marker lies in the tail (its first byte), or npos.
    static size_t FindLastEndMarker(std::string_view tail);

    // The length of the block whose end marker begins at markerPos in data,
    // read from the trailer before it; false when the trailer does not fit.
    static bool ReadBlockLength(std::string_view data, size_t markerPos, uint32_t& blockLength);

    // Parses a whole block (as BuildBlock writes it).
    static int32_t ParseBlock(std::string_view block, Block& parsed);

    // The older format's length scramble: combines the 4 bytes in place with
    // the byte generator; applying it twice gives the bytes back.
    static void ScrambleLegacyLength(uint8_t* bytes);
    // Decodes the 512 hexadecimal digits of the older format (groups of
    // eight, each a 32-bit value whose bytes stand in file order).
    static bool DecodeLegacyText(std::string_view digits, Bytes256& signature);

    // Hexadecimal text helpers.
    static std::string ToHex(const uint8_t* data, size_t size);
    static void AppendHex32(std::string& out, uint32_t value);
    static bool ParseHex32(std::string_view digits, uint32_t& value);
    // Two digits a byte; false for an odd count or a character that is no
    // hexadecimal digit.
    static bool FromHex(std::string_view digits, uint8_t* out, size_t outSize);
};
