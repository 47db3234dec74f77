#pragma once
// Archives for tests, made with libarchive's writer: regular files with the
// given names and contents in their order, mode 0644; a zip archive, or a
// tar.gz one when the file name ends in ".tar.gz". The test program links
// libarchive.

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;

inline void WriteArchive(const std::filesystem::path& path, const ArchiveEntries& entries) {
    struct archive* a = archive_write_new();
    const std::string name = path.string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.gz") == 0) {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_set_format_zip(a);
    }
    ASSERT_EQ(archive_write_open_filename(a, name.c_str()), ARCHIVE_OK) << name;
    for (const auto& [entryName, content] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entryName.c_str());
        archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

}  // namespace kvtest
