/*
 * Decides whether a file is validly signed by recovering a 256-byte record from its signature with
 * a public key and comparing that record with the length and digests of the file's bytes. Verify
 * opens the file and hands one descriptor to CheckBlock and then, when that does not give kValid
 * and the mode allows it, to CheckLegacy. CheckBlock collects the ranges to leave out, locates and
 * parses the block, applies the key its entry names and digests what remains. Reads are
 * positioned, so the helpers do not depend on a shared file offset.
 */
#include "signature/CFileSignature.h"

#include "corlibw/StringConv.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Format = CSignatureFormat;

constexpr size_t kChunkBytes = 64 * 1024;

// The executable header fields that the exclusions come from.
constexpr uint64_t kHeaderOffsetField = 60;
// These count from the header position stored in the field at 60. With the header at 128, the
// magic is at 152, the checksum at 216 to 219 and the certificate entry at 280 or 296, depending
// on the magic.
constexpr uint64_t kMagicOffset = 24;
constexpr uint64_t kChecksumOffset = 88;
constexpr uint64_t kCertificateEntry32 = 152;
constexpr uint64_t kCertificateEntry64 = 168;
constexpr uint16_t kMagic32 = 0x10B;

// Closes the descriptor on every way out of Verify, an exception included. Copying is disabled
// because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly size bytes at offset; false on an error or at the end.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        // An interrupted call is repeated, and a short read only moves the window on. Zero bytes
        // means that the file ended early, for instance because it was truncated after its length
        // was taken.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Puts the bytes together least significant first, whatever the host's byte order: 0B 01 with
// width 2 gives 0x10B. The width must not exceed 4, the size of the local buffer.
bool ReadLe(int fd, uint64_t offset, size_t width, uint32_t& value) {
    uint8_t bytes[4] = {};
    if (!ReadAt(fd, offset, bytes, width)) return false;
    value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return true;
}

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

struct BnCtxDeleter {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

// A digest that may be switched off; an active one that fails to start
// reports it through ok().
class Digest {
public:
    // A digest that is switched off keeps a null context: ok() and final() then report success,
    // update() does nothing and the output stays untouched. DigestBytes can so treat its three
    // digests alike.
    Digest(bool active, const EVP_MD* md) {
        if (!active) return;
        m_ctx.reset(EVP_MD_CTX_new());
        m_ok = m_ctx && EVP_DigestInit_ex(m_ctx.get(), md, nullptr) == 1;
    }
    bool ok() const { return !m_ctx || m_ok; }
    void update(const uint8_t* data, size_t size) {
        // A failure sticks: it stops later updates and makes final() fail, so the reading loop
        // need not check each chunk.
        if (m_ctx && m_ok && size > 0) m_ok = EVP_DigestUpdate(m_ctx.get(), data, size) == 1;
    }
    bool final(uint8_t* out) {
        if (!m_ctx) return true;
        return m_ok && EVP_DigestFinal_ex(m_ctx.get(), out, nullptr) == 1;
    }

private:
    MdCtx m_ctx;
    bool m_ok = false;
};

// Digests bytes [0, end) less the ranges (normalized, within [0, end)).
int32_t DigestBytes(int fd, uint64_t end, const std::vector<CFileSignature::Range>& ranges, bool wantFirst,
                    bool wantAll, bool wantSha, Format::Content& content) {
    uint64_t excluded = 0;
    // Ranges are inclusive, hence the + 1, and one that runs past the end counts only up to end -
    // 1. With end 1000 and the range 216 to 219, 4 bytes are excluded and the length is 996.
    // Overlapping ranges would be counted twice, which is why they must be normalized.
    for (const CFileSignature::Range& range : ranges)
        if (range.first < end) excluded += std::min(range.last, end - 1) - range.first + 1;
    content.length = end - excluded;

    Digest md5First(wantFirst, EVP_md5());
    Digest md5All(wantAll, EVP_md5());
    Digest sha256(wantSha, EVP_sha256());
    if (!md5First.ok() || !md5All.ok() || !sha256.ok()) return CFileSignature::kOutOfMemory;

    std::vector<uint8_t> buffer(kChunkBytes);
    uint64_t firstLeft = Format::kFirstPartBytes;
    uint64_t pos = 0;
    size_t next = 0;  // the next range at or after pos
    while (pos < end) {
        // A range is skipped as soon as pos reaches it, and stop below ends each read where the
        // next range begins, so no chunk holds an excluded byte. This works only with sorted
        // ranges.
        if (next < ranges.size() && ranges[next].first <= pos) {
            pos = ranges[next].last + 1;
            ++next;
            continue;
        }
        // With only the first-part digest wanted, the rest of the file need not be read; the
        // content length is already known from the ranges.
        if (!wantAll && !wantSha && firstLeft == 0) break;
        const uint64_t stop = next < ranges.size() ? std::min(end, ranges[next].first) : end;
        const size_t size = static_cast<size_t>(std::min<uint64_t>(stop - pos, buffer.size()));
        if (!ReadAt(fd, pos, buffer.data(), size)) return CFileSignature::kReadFailed;
        md5All.update(buffer.data(), size);
        sha256.update(buffer.data(), size);
        // The first part is counted in digested bytes, not file offsets: excluded bytes near the
        // beginning move its end further into the file.
        const size_t first = static_cast<size_t>(std::min<uint64_t>(firstLeft, size));
        md5First.update(buffer.data(), first);
        firstLeft -= first;
        pos += size;
    }
    if (!md5First.final(content.md5First.data()) || !md5All.final(content.md5All.data()) ||
        !sha256.final(content.sha256.data()))
        return CFileSignature::kOutOfMemory;
    return 0;
}

}  // namespace

CFileSignature::CFileSignature(std::optional<Key> primary, std::optional<Key> second, std::optional<Key> legacy)
    : m_primary(primary), m_second(second), m_legacy(legacy) {}

bool CFileSignature::Verify(const std::wstring& path, int32_t& code, int mode, Digests digests) const noexcept {
    try {
        // Set in advance for the return below. The primary key is required even for a file that
        // the second or the older format's key would match.
        code = kNoPathOrKey;
        if (path.empty() || !m_primary) return false;
        const std::string narrow = WideToUtf8(path);

        struct stat info {};
        if (::stat(narrow.c_str(), &info) != 0) {
            code = (errno == ENOENT || errno == ENOTDIR) ? kFileMissing : kCannotOpen;
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            code = kFileMissing;
            return false;
        }
        // Non-blocking, so that a FIFO put in the file's place cannot hold
        // the check; only regular files are read.
        const FileDescriptor fd(::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        // The path may name another file by now, so type and length are taken again from the open
        // descriptor; the length used below belongs to the file that is read.
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            code = kCannotOpen;
            return false;
        }
        const uint64_t length = static_cast<uint64_t>(info.st_size);

        const int32_t blockCode = CheckBlock(fd.get(), length, digests);
        if (blockCode == kValid) {
            code = kValid;
            return true;
        }
        // Any code but kValid gets here, kSecondKey included: in modes 1 and 2 a file signed with
        // the second key is still tried as the older format, and keeps kSecondKey when that fails.
        if ((mode == 1 || mode == 2) && CheckLegacy(fd.get(), length)) {
            code = kValidLegacy;
            return true;
        }
        code = blockCode;
        return false;
    } catch (...) {
        // Only allocations can fail here.
        code = kOutOfMemory;
        return false;
    }
}

int32_t CFileSignature::CheckBlock(int fd, uint64_t fileLength, Digests digests) const {
    std::vector<Range> ranges;
    // Runs first, so damaged executable headers are reported as kBadHeaders even when the file has
    // no block either.
    if (const int32_t code = ExecutableExclusions(fd, fileLength, ranges)) return code;

    uint64_t blockStart = 0;
    uint64_t blockEnd = 0;
    std::string bytes;
    if (const int32_t code = LocateBlock(fd, fileLength, blockStart, blockEnd, bytes)) return code;

    Format::Block block;
    // The parser's codes leave Verify unchanged, so its values must keep matching the meanings in
    // Code, with 0 for success.
    if (const int32_t code = Format::ParseBlock(bytes, block)) return code;
    // The first signature entry decides; further ones are not tried.
    const auto entry = std::find_if(block.entries.begin(), block.entries.end(),
                                    [](const Format::Entry& e) { return e.type == Format::kEntrySignature; });
    if (entry == block.entries.end()) return kNoSignatureEntry;

    const Key* key = nullptr;
    // The primary key is dereferenced without a test because Verify returns early when it is
    // absent.
    if (entry->key == Format::kKeyPrimary)
        key = &*m_primary;
    else if (entry->key == Format::kKeySecond && m_second)
        key = &*m_second;
    else
        return kBadSignature;

    Format::Bytes256 signature{};
    // The copy relies on ParseBlock having fixed the size of a signature entry's value.
    std::copy(entry->value.begin(), entry->value.end(), signature.begin());
    Format::Bytes256 record{};
    // The operation yields some record for any signature below the modulus; the marker is the
    // first sign that signature and key belong together.
    if (!PublicOperation(*key, signature, record) || !Format::HasRecordMarker(record)) return kBadSignature;

    // A signature cannot cover its own bytes, so the block is left out too; blockEnd is exclusive
    // and a Range inclusive, hence the - 1. The ranges are normalized again because the block may
    // touch or lie inside the certificate data.
    ranges.push_back({blockStart, blockEnd - 1});
    NormalizeRanges(ranges);
    Format::Content content;
    if (const int32_t code = DigestContent(fd, fileLength, ranges, digests, content)) return code;

    // The record holds the 64-bit length in two halves: 5 GiB of content is 1073741824 in the low
    // half and 1 in the high half.
    if (Format::RecordLengthLow(record) != static_cast<uint32_t>(content.length) ||
        Format::RecordLengthHigh(record) != static_cast<uint32_t>(content.length >> 32))
        return kDigestMismatch;
    const auto same = [&record](size_t offset, const auto& digest) {
        return std::equal(digest.begin(), digest.end(), record.begin() + offset);
    };
    const bool equal = digests == Digests::FullContent
                           ? same(Format::kRecordMd5All, content.md5All) && same(Format::kRecordSha256, content.sha256)
                           : same(Format::kRecordMd5First, content.md5First);
    if (!equal) return kDigestMismatch;
    return entry->key == Format::kKeySecond ? kSecondKey : kValid;
}

// The older layout is content, signature, one letter, and the letter tells the signature's size.
// In a 1000-byte file a binary signature lies at 743 to 998 after 743 bytes of content; a text
// one, twice as long, lies at 487 to 998.
bool CFileSignature::CheckLegacy(int fd, uint64_t fileLength) const {
    if (!m_legacy || fileLength < 1) return false;
    char letter = 0;
    if (!ReadAt(fd, fileLength - 1, &letter, 1)) return false;

    Format::Bytes256 signature{};
    uint64_t signatureBytes = 0;
    if (letter == Format::kEncodingBinary) {
        signatureBytes = Format::kKeyBytes;
        // The length is tested before the offset is formed, because the unsigned subtraction would
        // wrap for a shorter file.
        if (fileLength < signatureBytes + 1 || !ReadAt(fd, fileLength - 1 - signatureBytes, signature.data(), 256))
            return false;
    } else if (letter == Format::kEncodingText) {
        signatureBytes = 2 * Format::kKeyBytes;
        std::string digits(signatureBytes, '\0');
        if (fileLength < signatureBytes + 1 || !ReadAt(fd, fileLength - 1 - signatureBytes, digits.data(), 512) ||
            !Format::DecodeLegacyText(digits, signature))
            return false;
    } else {
        return false;
    }

    Format::Bytes256 record{};
    if (!PublicOperation(*m_legacy, signature, record)) return false;
    uint8_t lengthBytes[4];
    std::copy_n(record.begin() + Format::kLegacyLengthOffset, 4, lengthBytes);
    // The record's length bytes are masked, and applying the same mask again restores them. The
    // result counts the whole file, trailer included, and has 32 bits, so a file of 4 GiB or more
    // does not match.
    Format::ScrambleLegacyLength(lengthBytes);
    const uint64_t stored = static_cast<uint64_t>(lengthBytes[0]) | static_cast<uint64_t>(lengthBytes[1]) << 8 |
                            static_cast<uint64_t>(lengthBytes[2]) << 16 | static_cast<uint64_t>(lengthBytes[3]) << 24;
    if (stored != fileLength) return false;

    Format::Content content;
    // No ranges are left out here, not even for an executable: every byte before the signature
    // counts.
    if (DigestBytes(fd, fileLength - 1 - signatureBytes, {}, false, true, false, content) != 0) return false;
    return std::equal(content.md5All.begin(), content.md5All.end(), record.begin() + Format::kLegacyMd5Offset);
}

int32_t CFileSignature::ExecutableExclusions(int fd, uint64_t fileLength, std::vector<Range>& ranges) noexcept {
    try {
        ranges.clear();
        char mz[2] = {};
        if (fileLength < 2) return 0;
        if (!ReadAt(fd, 0, mz, 2)) return kBadHeaders;
        // A file without this beginning has nothing to exclude, which is a success and not an
        // error.
        if (mz[0] != 'M' || mz[1] != 'Z') return 0;

        uint32_t header = 0;
        uint32_t magic = 0;
        if (!ReadLe(fd, kHeaderOffsetField, 4, header) || !ReadLe(fd, header + kMagicOffset, 2, magic))
            return kBadHeaders;
        // The offset constants are 64-bit, so the sums cannot wrap even for the largest 32-bit
        // header position.
        const uint64_t entry = header + (magic == kMagic32 ? kCertificateEntry32 : kCertificateEntry64);
        uint32_t certificateOffset = 0;
        uint32_t certificateSize = 0;
        // The checksum itself is never read, so its end is compared with the file length; the two
        // reads prove that the entry's 8 bytes exist.
        if (header + kChecksumOffset + 4 > fileLength || !ReadLe(fd, entry, 4, certificateOffset) ||
            !ReadLe(fd, entry + 4, 4, certificateSize))
            return kBadHeaders;
        ranges.push_back({header + kChecksumOffset, header + kChecksumOffset + 3});
        ranges.push_back({entry, entry + 7});
        // An entry with a zero offset or size names no data. Otherwise the data must end within
        // the file: offset 4096 and size 512 exclude 4096 to 4607. The cast keeps the sum from
        // wrapping at 32 bits.
        if (certificateOffset != 0 && certificateSize != 0) {
            const uint64_t last = static_cast<uint64_t>(certificateOffset) + certificateSize - 1;
            if (last >= fileLength) return kBadHeaders;
            ranges.push_back({certificateOffset, last});
        }
        NormalizeRanges(ranges);
        return 0;
    } catch (...) {
        return kOutOfMemory;
    }
}

void CFileSignature::NormalizeRanges(std::vector<Range>& ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> joined;
    for (const Range& range : ranges) {
        // The + 1 joins neighbours: 0 to 3 and 4 to 7 become 0 to 7, while 0 to 3 and 5 to 7 stay
        // apart. Taking the larger end matters when one range lies inside another.
        if (!joined.empty() && range.first <= joined.back().last + 1)
            joined.back().last = std::max(joined.back().last, range.last);
        else
            joined.push_back(range);
    }
    ranges.swap(joined);
}

int32_t CFileSignature::DigestContent(int fd, uint64_t end, const std::vector<Range>& ranges, Digests digests,
                                      CSignatureFormat::Content& content) noexcept {
    try {
        const bool full = digests == Digests::FullContent;
        return DigestBytes(fd, end, ranges, true, full, full, content);
    } catch (...) {
        return kOutOfMemory;
    }
}

int32_t CFileSignature::LocateBlock(int fd, uint64_t fileLength, uint64_t& blockStart, uint64_t& blockEnd,
                                    std::string& block) noexcept {
    try {
        if (fileLength == 0) return kReadFailed;
        if (fileLength < Format::kMarkerLength) return kNoEndMarker;
        // Only the tail is searched, so bytes may follow the block as long as the tail still holds
        // all of it.
        const uint64_t tailSize = std::min(fileLength, Format::kTailScanBytes);
        const uint64_t tailStart = fileLength - tailSize;
        std::string tail(static_cast<size_t>(tailSize), '\0');
        if (!ReadAt(fd, tailStart, tail.data(), tail.size())) return kReadFailed;

        const size_t marker = Format::FindLastEndMarker(tail);
        if (marker == std::string::npos) return kNoEndMarker;
        uint32_t blockLength = 0;
        const size_t markerEnd = marker + Format::kMarkerLength;
        // The whole block must lie in the tail that was read.
        if (!Format::ReadBlockLength(tail, marker, blockLength) || blockLength > markerEnd ||
            blockLength < Format::kMinBlockBytes)
            return kNoSignatureEntry;
        // The stored length runs from the start marker through the end marker, so it is taken off
        // the marker's end. With the tail at 1000, the marker ending at 700 within it and a length
        // of 600, the block is [1100, 1700).
        blockStart = tailStart + markerEnd - blockLength;
        blockEnd = tailStart + markerEnd;
        block.assign(tail, markerEnd - blockLength, blockLength);
        return 0;
    } catch (...) {
        return kOutOfMemory;
    }
}

bool CFileSignature::PublicOperation(const Key& key, const CSignatureFormat::Bytes256& signature,
                                     CSignatureFormat::Bytes256& record) noexcept {
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
    Bn modulus(BN_bin2bn(key.data(), static_cast<int>(key.size()), nullptr));
    Bn value(BN_bin2bn(signature.data(), static_cast<int>(signature.size()), nullptr));
    Bn exponent(BN_new());
    Bn result(BN_new());
    if (!ctx || !modulus || !value || !exponent || !result) return false;
    // Adding the modulus to a signature would not change the result, so values from the modulus
    // upwards are refused and each signature has a single accepted form.
    if (BN_is_zero(modulus.get()) || !BN_is_odd(modulus.get()) || BN_cmp(value.get(), modulus.get()) >= 0) return false;
    if (BN_set_word(exponent.get(), Format::kPublicExponent) != 1 ||
        BN_mod_exp(result.get(), value.get(), exponent.get(), modulus.get(), ctx.get()) != 1)
        return false;
    // Leading zeros are kept, so the record's fields stay at their offsets even when the number is
    // small.
    return BN_bn2binpad(result.get(), record.data(), static_cast<int>(record.size())) ==
           static_cast<int>(record.size());
}

CSignatureFormat::Sha256 CFileSignature::KeyId(const Key& key) noexcept {
    CSignatureFormat::Sha256 id{};
    if (EVP_Digest(key.data(), key.size(), id.data(), nullptr, EVP_sha256(), nullptr) != 1) id.fill(0);
    return id;
}

bool CFileSignature::KeyFromHex(const std::string& hex, Key& key) {
    // The bytes are written while the digits are read, so after false the key may be partly filled
    // and must not be used.
    return Format::FromHex(hex, key.data(), key.size());
}
