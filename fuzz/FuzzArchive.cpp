// The archive library (zip, tar, gzip) through its C entry points: any bytes
// open or fail with a code; every entry of an archive that opens is listed
// and extracted into a fresh directory.

#include "FuzzSupport.h"

#include "KvPack/KvPack.h"

#include "corlibw/StringConv.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-archive");
    return work;
}

// Entries above this size are listed but not written, so that a small input
// cannot spend the run on writing one large file.
constexpr uint64_t kLargestExtracted = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void* session = KvPackInit(0, nullptr, nullptr);
    if (!session) return 0;
    // The single-gzip form names its entry after the archive.
    kvfuzz::WriteBytes(Work() / "input.tar.gz", data, size);
    const std::wstring path = Utf8ToWide((Work() / "input.tar.gz").string());
    int32_t error = KVPACK_E_NOT_DONE;
    uint32_t count = 0;
    void* archive = ArchiveOpenW(session, path.c_str(), 0, &error, &count, 0);
    if (!archive) return 0;
    const std::filesystem::path out = Work() / "out";
    std::filesystem::create_directories(out);
    const std::wstring destination = Utf8ToWide(out.string());
    (void)ArchiveGetSize(archive);
    (void)ArchiveGetExpSize(archive);
    (void)ArchiveGetFileCount(archive);
    uint32_t index = 0;
    for (const KvPackEntry* entry = ArchiveFindFirst(archive, &index); entry;
         entry = ArchiveFindNext(archive, &index)) {
        if (entry->qwSize > kLargestExtracted) continue;
        (void)ArchiveExtractFileW(archive, entry, destination.c_str(), nullptr);
        (void)ArchiveExtractFileW(archive, entry, destination.c_str(), L"fixed/name.bin");
    }
    ArchiveCloseW(archive);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    return 0;
}
