/*
 * Keeps an append-only binary log of queued events and deliveries and replays it at the next
 * start. Read finds the intact length, Open cuts the file there, and Append and AppendDelivered
 * then add records through the descriptor m_fd. Both end in Write, which closes m_fd when it
 * fails; from then on appends throw until Restart or Open sets a new descriptor. EncodeRecord and
 * DecodeEvent mirror each other field by field and have to change together.
 */
#include "plugins/CEventQueueJournal.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "EVQJRNL1", whether EventQueue.xml exists (one byte, then seven zero
// bytes), the file's digest: 24 bytes.
constexpr char kMagic[8] = {'E', 'V', 'Q', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kHeaderSize = 24;
// Each record: 'E', the payload's length and its checksum (32 bits each,
// little-endian), the payload.
constexpr char kEventRecord = 'E';
constexpr char kDeliveredRecord = 'D';
// Kind 1 byte, payload length 4, checksum 4.
constexpr size_t kRecordHead = 9;
// A record longer than this is damage, not an event.
constexpr uint32_t kMaxPayload = 64u << 20;

// FNV-1a over the bytes, 32 or 64 bits wide.
template <typename Hash>
Hash Fnv1a(std::string_view bytes, Hash basis, Hash prime) {
    // Unsigned arithmetic wraps at the width of Hash, as FNV-1a needs, and taking each byte as
    // unsigned char keeps values from 0x80 up from being sign-extended.
    Hash hash = basis;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= prime;
    }
    return hash;
}

uint64_t Fnv1a64(std::string_view bytes) { return Fnv1a<uint64_t>(bytes, 14695981039346656037ull, 1099511628211ull); }

uint32_t Fnv1a32(std::string_view bytes) { return Fnv1a<uint32_t>(bytes, 2166136261u, 16777619u); }

void Put32(std::string& out, uint32_t value) {
    // Lowest byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
    // A length in front instead of a terminator, so a text may contain zero bytes; an empty text
    // takes 4 bytes.
    Put32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads from a payload; false once it runs short.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool Number(uint32_t& value) {
        // m_at never passes the end, so the subtraction cannot wrap below zero.
        if (m_bytes.size() - m_at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += 4;
        return true;
    }
    template <typename T>
    bool Field(T& field) {
        uint32_t value = 0;
        if (!Number(value)) return false;
        field = static_cast<T>(value);
        return true;
    }
    bool Text(std::string& text) {
        uint32_t size = 0;
        if (!Number(size) || m_bytes.size() - m_at < size) return false;
        text.assign(m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// The && chain runs left to right and stops at the first field that runs short. AtEnd also turns
// down a payload with bytes left over.
bool DecodeEvent(std::string_view payload, RepEntEvent& e) {
    Reader r(payload);
    return r.Field(e.event_id) && r.Field(e.product_id) && r.Text(e.product_name) && r.Text(e.actor_name) &&
           r.Field(e.event_attribute) && r.Field(e.event_level) && r.Field(e.event_type) && r.Field(e.event_subtype) &&
           r.Field(e.issue_time) && r.Text(e.msg) && r.Field(e.msg_index) && r.Text(e.p1) && r.Text(e.p2) &&
           r.Text(e.p3) && r.Text(e.p4) && r.Text(e.p5) && r.Text(e.p6) && r.Text(e.p7) && r.Text(e.p8) && r.AtEnd();
}

std::string Record(char kind, const std::string& payload) {
    std::string record(1, kind);
    Put32(record, static_cast<uint32_t>(payload.size()));
    Put32(record, Fnv1a32(payload));
    record += payload;
    return record;
}

// Has to yield exactly kHeaderSize bytes (8 + 1 + 7 + 8), because Read compares that many in one
// go. Without a file the digest is written as 0, whatever base.digest holds.
std::string Header(const CEventQueueJournal::Base& base) {
    std::string header(kMagic, sizeof kMagic);
    header += static_cast<char>(base.fileExists ? 1 : 0);
    header.append(7, '\0');
    Put64(header, base.fileExists ? base.digest : 0);
    return header;
}

[[noreturn]] void Fail(const std::wstring& what, const std::wstring& path, int error) {
    throw Exception(what + L" " + path + L": " + Utf8ToWide(std::strerror(error)), error);
}

}  // namespace

CEventQueueJournal::CEventQueueJournal(const std::wstring& xmlPath) : m_path(PathFor(xmlPath)) {}

CEventQueueJournal::~CEventQueueJournal() { Close(); }

// EventQueue.xml gives EventQueue.journal. The suffix is matched with its case, so a name ending
// in .XML, or with no such suffix, gets .journal added at its end.
std::wstring CEventQueueJournal::PathFor(const std::wstring& xmlPath) {
    const std::wstring suffix = L".xml";
    if (xmlPath.size() >= suffix.size() && xmlPath.compare(xmlPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return xmlPath.substr(0, xmlPath.size() - suffix.size()) + L".journal";
    return xmlPath + L".journal";
}

CEventQueueJournal::Base CEventQueueJournal::BaseOf(bool fileExists, std::string_view bytes) {
    Base base;
    base.fileExists = fileExists;
    base.digest = fileExists ? Fnv1a64(bytes) : 0;
    return base;
}

std::string CEventQueueJournal::EncodeRecord(const RepEntEvent& e) {
    std::string payload;
    Put32(payload, e.event_id);
    Put32(payload, e.product_id);
    PutText(payload, e.product_name);
    PutText(payload, e.actor_name);
    Put32(payload, static_cast<uint32_t>(e.event_attribute));
    Put32(payload, static_cast<uint32_t>(e.event_level));
    Put32(payload, e.event_type);
    Put32(payload, e.event_subtype);
    Put32(payload, static_cast<uint32_t>(e.issue_time));
    PutText(payload, e.msg);
    Put32(payload, e.msg_index);
    for (const std::string* text : {&e.p1, &e.p2, &e.p3, &e.p4, &e.p5, &e.p6, &e.p7, &e.p8}) PutText(payload, *text);
    return Record(kEventRecord, payload);
}

uint64_t CEventQueueJournal::Read(const std::wstring& path, const Base& base, std::vector<RepEntEvent>& events) {
    if (!FileExists(path)) return 0;
    const std::string bytes = ReadFileBytes(path);
    // One comparison covers the format mark, the file flag and the digest; on a mismatch events
    // stays as it was.
    if (bytes.size() < kHeaderSize || bytes.compare(0, kHeaderSize, Header(base)) != 0) return 0;
    size_t at = kHeaderSize;
    // Deliveries count from the front of the whole queue: the events that
    // were there before this read and those read so far.
    std::vector<RepEntEvent> read;
    uint64_t delivered = 0;
    for (;;) {
        // A break anywhere in this loop ends the replay without an error: the records before it
        // count, everything from there on is ignored.
        if (bytes.size() - at < kRecordHead || (bytes[at] != kEventRecord && bytes[at] != kDeliveredRecord)) break;
        const char kind = bytes[at];
        Reader head(std::string_view(bytes).substr(at + 1, 8));
        uint32_t size = 0, checksum = 0;
        head.Number(size);
        head.Number(checksum);
        if (size > kMaxPayload || bytes.size() - at - kRecordHead < size) break;
        const std::string_view payload(bytes.data() + at + kRecordHead, size);
        if (Fnv1a32(payload) != checksum) break;
        if (kind == kEventRecord) {
            RepEntEvent event;
            if (!DecodeEvent(payload, event)) break;
            read.push_back(std::move(event));
        } else {
            // Put64 wrote the count lowest byte first, so the low half is read first: 700 arrives
            // as low 700, high 0.
            Reader count(payload);
            uint32_t low = 0, high = 0;
            if (!count.Number(low) || !count.Number(high) || !count.AtEnd()) break;
            delivered += (static_cast<uint64_t>(high) << 32) | low;
        }
        // Moves on only after a record was accepted, so the result is the end of the last good
        // record, where Open cuts.
        at += kRecordHead + size;
    }
    events.insert(events.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    // Capped so that a count larger than the list empties it instead of running past its end.
    const auto gone = static_cast<std::ptrdiff_t>(std::min<uint64_t>(delivered, events.size()));
    events.erase(events.begin(), events.begin() + gone);
    return at;
}

void CEventQueueJournal::Open(const Base& base, uint64_t intactLength) {
    if (intactLength < kHeaderSize) {
        Restart(base);
        return;
    }
    Close();
    const std::string path = WideToUtf8(m_path);
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) Fail(L"Cannot open the event journal", m_path, errno);
    // Read stops at the first damaged record, so a torn end left in place would hide all records
    // appended after it.
    if (::ftruncate(m_fd, static_cast<off_t>(intactLength)) != 0) {
        const int error = errno;
        Close();
        Fail(L"Cannot cut the torn end off the event journal", m_path, error);
    }
}

void CEventQueueJournal::Restart(const Base& base) {
    // Closed first because the file is replaced: the old descriptor would go on writing to a file
    // that no longer has this name.
    Close();
    WriteFileAtomic(m_path, Header(base));
    const std::string path = WideToUtf8(m_path);
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) Fail(L"Cannot open the event journal", m_path, errno);
}

void CEventQueueJournal::Append(const RepEntEvent* events, size_t count) {
    if (count == 0) return;
    std::string bytes;
    // Gathered into one buffer so that the whole batch needs one call of Write, and so one
    // fdatasync.
    for (size_t i = 0; i < count; ++i) bytes += EncodeRecord(events[i]);
    Write(bytes);
}

void CEventQueueJournal::Write(const std::string& bytes) {
    if (m_fd < 0) throw Exception(L"The event journal " + m_path + L" is not open", EBADF);
    if (!WriteAllToDescriptor(m_fd, bytes.data(), bytes.size()) || ::fdatasync(m_fd) != 0) {
        // errno is taken before Close, which may change it; a failure that left it at 0 is
        // reported as EIO. The journal is closed because part of the bytes may already be in the
        // file, and Read would not get past that to any later record.
        const int error = errno ? errno : EIO;
        Close();
        Fail(L"Cannot write to the event journal", m_path, error);
    }
}

// The record takes 9 + 8 = 17 bytes. A count of 0 is passed when none of the delivered events had
// reached the disk.
void CEventQueueJournal::AppendDelivered(uint64_t count) {
    if (count == 0) return;
    std::string payload;
    Put64(payload, count);
    Write(Record(kDeliveredRecord, payload));
}

void CEventQueueJournal::Remove() {
    Close();
    RemoveFile(m_path, true);
}

void CEventQueueJournal::Close() {
    if (m_fd >= 0) ::close(m_fd);
    // Marks the descriptor as gone, so that a second Close, as in the destructor after Remove,
    // does nothing.
    m_fd = -1;
}
