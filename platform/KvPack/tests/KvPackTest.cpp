// The archive library as the programs use it: loaded by path with dlopen and
// bound by the names of its entry points.

#include "CTestTempDir.h"
#include "corlibw/StringConv.h"
#include "KvPack/KvPack.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that a child program runs with the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---- the library, bound by name -------------------------------------------

struct KvPackApi {
    void* module = nullptr;
    // These pointer types repeat the declarations in KvPack.h by hand and must change together
    // with them: dlsym gives an untyped address, and the cast in Bind keeps the compiler from
    // noticing a mismatch.
    void* (*Init)(int32_t, int32_t*, uint32_t*) = nullptr;
    void (*Uninit)(void*) = nullptr;
    void* (*OpenW)(void*, const wchar_t*, uint32_t, int32_t*, uint32_t*, uintptr_t) = nullptr;
    void (*CloseW)(void*) = nullptr;
    const KvPackEntry* (*FindFirst)(void*, uint32_t*) = nullptr;
    const KvPackEntry* (*FindNext)(void*, uint32_t*) = nullptr;
    int32_t (*ExtractFileW)(void*, const KvPackEntry*, const wchar_t*, const wchar_t*) = nullptr;
    int64_t (*GetSize)(void*) = nullptr;
    int64_t (*GetExpSize)(void*) = nullptr;
    int32_t (*GetFileCount)(void*) = nullptr;
    int32_t (*GetVersionInfo)(wchar_t*, uint32_t) = nullptr;
    void (*GetErrorMessageW)(int32_t, wchar_t*) = nullptr;
};

// F is deduced from the slot, so the address is cast to exactly the type of that field. A name
// that is not found throws, so Api() never hands out a table with a null entry.
template <class F>
void Bind(void* module, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(module, name));
    if (!slot) throw std::runtime_error(std::string("missing entry point ") + name);
}

// The table is filled once, on first use, and the module stays loaded until the process ends. If
// loading or binding throws, the static stays uninitialised and the next call tries again, so each
// test reports the failure itself.
const KvPackApi& Api() {
    static const KvPackApi api = [] {
        KvPackApi a;
        // RTLD_NOW resolves the library's undefined functions at load time, so an unmet dependency
        // fails here with a dlerror text and not in the middle of a test.
        a.module = ::dlopen(KVPACK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!a.module) throw std::runtime_error(::dlerror());
        Bind(a.module, "KvPackInit", a.Init);
        Bind(a.module, "KvPackUninit", a.Uninit);
        Bind(a.module, "ArchiveOpenW", a.OpenW);
        Bind(a.module, "ArchiveCloseW", a.CloseW);
        Bind(a.module, "ArchiveFindFirst", a.FindFirst);
        Bind(a.module, "ArchiveFindNext", a.FindNext);
        Bind(a.module, "ArchiveExtractFileW", a.ExtractFileW);
        Bind(a.module, "ArchiveGetSize", a.GetSize);
        Bind(a.module, "ArchiveGetExpSize", a.GetExpSize);
        Bind(a.module, "ArchiveGetFileCount", a.GetFileCount);
        Bind(a.module, "ArchiveGetVersionInfo", a.GetVersionInfo);
        Bind(a.module, "ArchiveGetErrorMessageW", a.GetErrorMessageW);
        return a;
    }();
    return api;
}

// Decodes valid UTF-8 only and checks nothing, which is enough for the names the tests make up. It
// is separate from the library's own decoder, so the two do not share mistakes.
std::wstring Wide(const std::string& utf8) {
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        // The lead byte gives the number of following bytes, and the shifted mask drops its length
        // bits. For C3 9C, extra is 1 and the mask 0x1F, so cp starts as 3 and becomes 3 << 6 |
        // 0x1C = 0xDC.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

// GetErrorMessageW takes no length, so the buffer must have the full KVPACK_ERROR_TEXT_CHARS. The
// detail belongs to the calling thread and to its last failure, so call this on the thread that
// failed and before another failure there.
std::string ErrorText(int32_t code) {
    wchar_t buffer[KVPACK_ERROR_TEXT_CHARS];
    Api().GetErrorMessageW(code, buffer);
    return Narrow(buffer);
}

// One archive opened in its own session, closed in the order the programs
// use: archive first, then the session.
class OpenArchive {
public:
    // A refused archive is no exception here: get() is then null and error() holds the code, which
    // the tests of damaged files look at. Only a missing session throws, and then the destructor
    // does not run and has nothing to end.
    explicit OpenArchive(const fs::path& path) {
        int32_t error = -1;
        m_session = Api().Init(0, &error, nullptr);
        if (!m_session) throw std::runtime_error("KvPackInit failed");
        // Preset to a value other than KVPACK_OK, so that a call which forgets to write its result
        // cannot pass for a success.
        error = -1;
        uint32_t count = 0;
        m_archive = Api().OpenW(m_session, Wide(path.string()).c_str(), 0, &error, &count, 0);
        m_error = error;
        m_count = count;
    }
    ~OpenArchive() {
        if (m_archive) Api().CloseW(m_archive);
        Api().Uninit(m_session);
    }
    void* get() const { return m_archive; }
    int32_t error() const { return m_error; }
    uint32_t count() const { return m_count; }

    // The pointers refer to entries owned by the archive and are dead once it is closed. The walk
    // uses the archive's single find position, restarting it and leaving it past the last entry,
    // so do not call this in the middle of another FindFirst / FindNext walk.
    std::vector<const KvPackEntry*> Entries() const {
        std::vector<const KvPackEntry*> out;
        for (const KvPackEntry* e = Api().FindFirst(m_archive, nullptr); e; e = Api().FindNext(m_archive, nullptr)) {
            out.push_back(e);
        }
        return out;
    }
    // The entry of a name; "\\" and "/" count as the same (zip readers turn
    // the separators of Windows-made names into "/").
    const KvPackEntry* Find(std::string name) const {
        // Both sides are brought to "/" before comparing. When two stored names become equal that
        // way, the first in archive order is returned; null means that no name matches.
        std::replace(name.begin(), name.end(), '\\', '/');
        for (const KvPackEntry* e : Entries()) {
            std::string have = e->szFileName;
            std::replace(have.begin(), have.end(), '\\', '/');
            if (name == have) return e;
        }
        return nullptr;
    }
    // A null name makes the library use the entry's own name, folder parts included.
    int32_t Extract(const KvPackEntry* entry, const fs::path& dir, const wchar_t* name = nullptr) const {
        return Api().ExtractFileW(m_archive, entry, Wide(dir.string()).c_str(), name);
    }

private:
    void* m_session = nullptr;
    void* m_archive = nullptr;
    int32_t m_error = -1;
    uint32_t m_count = 0;
};

// ---- test files ----------------------------------------------------------------

std::string ReadFile(const fs::path& path) {
    // A file that cannot be opened reads as empty text, so a missing file still differs from
    // expected content that is not empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A fixed seed gives the same bytes on every run. Such data hardly compresses, so an archive stays
// about as large as its content and a cut or a changed range lands where the tests expect it.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

enum class Format { Zip, Tar, TarGz, SingleGz };

// The names serve as trace labels and also as file endings, as in "sample.tar.gz".
const char* FormatName(Format f) {
    switch (f) {
    case Format::Zip: return "zip";
    case Format::Tar: return "tar";
    case Format::TarGz: return "tar.gz";
    case Format::SingleGz: return "gz";
    }
    return "?";
}

struct Item {
    // Allows the short brace form in item lists, such as {"a.txt", "a"}, with 0644 as the default
    // permission. Directories and links come from the helper functions below, which set type and
    // link afterwards.
    Item(std::string n, std::string d, int p = 0644) : name(std::move(n)), data(std::move(d)), perm(p) {}
    std::string name;
    std::string data;
    mode_t type = AE_IFREG;
    std::string link;  // symbolic or hard link target
    int perm = 0644;
};

// The listing test compares names character by character, so callers include the trailing slash
// that a directory has in the archive, as in "sub/".
Item Dir(const std::string& name) {
    Item item(name, "");
    item.type = AE_IFDIR;
    return item;
}

Item Symlink(const std::string& name, const std::string& target) {
    Item item(name, "");
    item.type = AE_IFLNK;
    item.link = target;
    return item;
}

// The type stays AE_IFREG: a regular item with a link target is what WriteArchive takes for a hard
// link.
Item Hardlink(const std::string& name, const std::string& target) {
    Item item(name, "");
    item.link = target;
    return item;
}

// libarchive writes non-ASCII names only in a UTF-8 locale; the test
// program runs in "C", so its writer switches its thread for the time.
class Utf8ThreadLocale {
public:
    Utf8ThreadLocale() {
        // Only the character type category is switched, and only for this thread. If the locale
        // does not exist, m_locale stays null and both the constructor and the destructor leave
        // the thread alone.
        m_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (m_locale) m_previous = ::uselocale(m_locale);
    }
    ~Utf8ThreadLocale() {
        // The previous locale has to come back first, because a locale must not be freed while a
        // thread still uses it. For a thread without its own locale, the previous value is
        // LC_GLOBAL_LOCALE, which returns it to the global one.
        if (m_locale) {
            ::uselocale(m_previous);
            ::freelocale(m_locale);
        }
    }

private:
    locale_t m_locale = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

void WriteArchive(const fs::path& path, Format format, const std::vector<Item>& items) {
    // Must be in force while the headers are written, since libarchive converts the names there.
    // The thread gets its former locale back when the function returns or throws.
    Utf8ThreadLocale locale;
    struct archive* a = archive_write_new();
    switch (format) {
    case Format::Zip: archive_write_set_format_zip(a); break;
    // Restricted pax writes extended headers only where the plain tar header cannot hold a value,
    // for example a name outside ASCII.
    case Format::Tar: archive_write_set_format_pax_restricted(a); break;
    case Format::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    case Format::SingleGz:
        // The raw format has no headers: it stores the data of one regular item and drops its
        // name, permission and time. With the gzip filter this gives a plain .gz file.
        archive_write_set_format_raw(a);
        archive_write_add_filter_gzip(a);
        break;
    }
    // Stores the names as UTF-8. In a zip archive, a name outside ASCII is also marked as UTF-8,
    // unlike in the code page 437 test, which writes its archive without this option.
    archive_write_set_options(a, "hdrcharset=UTF-8");
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(a));
    }
    for (const Item& item : items) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, item.name.c_str());
        archive_entry_set_filetype(e, item.type);
        archive_entry_set_perm(e, item.type == AE_IFDIR ? 0755 : item.perm);
        archive_entry_set_mtime(e, 1600000000, 0);
        if (item.type == AE_IFLNK) archive_entry_set_symlink_utf8(e, item.link.c_str());
        if (!item.link.empty() && item.type == AE_IFREG) archive_entry_set_hardlink_utf8(e, item.link.c_str());
        // The size goes into the header before the data and has to match what follows, so
        // directories and both kinds of links announce 0.
        archive_entry_set_size(e, item.type == AE_IFREG && item.link.empty() ? static_cast<la_int64_t>(item.data.size())
                                                                             : 0);
        // libarchive's results are negative and grow worse downwards: ARCHIVE_WARN is -20,
        // ARCHIVE_FAILED -25 and ARCHIVE_FATAL -30. A warning therefore passes, while the two real
        // failures throw.
        if (archive_write_header(a, e) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
        if (item.type == AE_IFREG && item.link.empty() && !item.data.empty()) {
            archive_write_data(a, item.data.data(), item.data.size());
        }
        archive_entry_free(e);
    }
    // Closing writes what ends the archive, such as the central directory of a zip file or the
    // gzip trailer. Before this the file is incomplete.
    archive_write_close(a);
    archive_write_free(a);
}

// Runs a program with an argument vector in a directory; its exit code.
int RunProgram(const std::vector<std::string>& args, const fs::path& dir) {
    // The pointers borrow the strings in args, which outlive the call, and the list must end with
    // a null pointer. The result is the program's exit code from 0 to 255, or -1 when it could not
    // be started or did not exit normally.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory changes in the child only, so the test process keeps its own and the relative
    // paths in args count from dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Only standard output is silenced; a program's error messages still reach the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number directly, so errno is not consulted.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Looks in three fixed directories and not in PATH, so a program installed elsewhere counts as
// missing.
bool HaveProgram(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Everything below root, relative, for "nothing else was written" checks.
std::set<std::string> Tree(const fs::path& root) {
    // Directories are listed as well as files, so a stray empty folder also shows. The iterator
    // does not descend through symbolic links to directories.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        out.insert(fs::relative(e.path(), root).string());
    }
    return out;
}

// The literal is split because a \x escape swallows every hex digit after it: "\x9cb" would read
// the "b" of the word as part of the number. The same holds for the "f" below and the "e" in
// kGreeting.
const std::string kUmlautDir = "\xc3\x9c"
                               "berpr\xc3\xbc"
                               "fung";  // Überprüfung
const std::string kGreeting = "gr\xc3\xbc\xc3\x9f"
                              "e.txt";  // grüße.txt

// Tests address these items by position: 0 is the readme, 2 the large file and 4 the name outside
// ASCII. Add new ones at the end. "sub/dir" and "bin" have no directory entries of their own, so
// extracting the files in them has to create those folders.
std::vector<Item> SampleItems() {
    return {
        {"readme.txt", "hello archive\n"},
        Dir("sub/"),
        {"sub/dir/data.bin", RandomBytes(300 * 1024, 7)},
        {"bin/tool.sh", "#!/bin/sh\necho tool\n", 0755},
        {kUmlautDir + "/" + kGreeting, "Gr\xc3\xbc\xc3\x9f"
                                       "e\n"},
        {"empty.txt", ""},
    };
}

}  // namespace

TEST(KvPackTest, ExportsExactlyTheTwelveEntryPoints) {
    ASSERT_NO_THROW(Api());
    // Read the dynamic symbol table of the file: every defined global symbol.
    const std::string image = ReadFile(KVPACK_LIBRARY_PATH);
    // Guards the copy of the ELF header below against a file that is too short.
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    // The section headers form an array of e_shnum records at offset e_shoff. They are copied out
    // with memcpy, as the symbols are below, because a position in a string need not be aligned
    // for these structures.
    std::memcpy(sections.data(), image.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    std::set<std::string> exported;
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section holding its names; st_name is an
        // offset into that section.
        const Elf64_Shdr& strings = sections[sh.sh_link];
        for (size_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are the library's imports, and the table's empty first record is
            // dropped by the same test. Weak symbols count as exports, because inline and template
            // functions of C++ code are usually weak and would slip past a check for global ones.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            exported.insert(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    const std::set<std::string> expected = {
        "KvPackInit",        "KvPackUninit",        "ArchiveOpenW",          "ArchiveCloseW",
        "ArchiveFindFirst",  "ArchiveFindNext",     "ArchiveExtractFileW",   "ArchiveGetSize",
        "ArchiveGetExpSize", "ArchiveGetFileCount", "ArchiveGetVersionInfo", "ArchiveGetErrorMessageW",
    };
    // Comparing whole sets catches a missing entry point as well as an extra symbol that became
    // visible. Binding by name could only show the first.
    EXPECT_EQ(exported, expected);
}

TEST(KvPackTest, ListsAndExtractsArchivesMadeWithLibarchive) {
    for (Format format : {Format::Zip, Format::Tar, Format::TarGz}) {
        SCOPED_TRACE(FormatName(format));
        CTestTempDir tmp{"kvpack"};
        const std::vector<Item> items = SampleItems();
        const fs::path file = tmp / (std::string("sample.") + FormatName(format));
        WriteArchive(file, format, items);

        OpenArchive archive(file);
        ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
        EXPECT_EQ(archive.error(), KVPACK_OK);
        EXPECT_EQ(archive.count(), items.size());
        EXPECT_EQ(Api().GetFileCount(archive.get()), static_cast<int32_t>(items.size()));
        EXPECT_EQ(Api().GetSize(archive.get()), static_cast<int64_t>(fs::file_size(file)));
        int64_t expanded = 0;
        // The directory and the empty file add nothing, so the sum is 14 + 307200 + 20 + 8 =
        // 307242 bytes.
        for (const Item& item : items) expanded += static_cast<int64_t>(item.data.size());
        EXPECT_EQ(Api().GetExpSize(archive.get()), expanded);

        // The walk gives the entries in archive order, then null, and stays there.
        const auto entries = archive.Entries();
        ASSERT_EQ(entries.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(entries[i]->szFileName, items[i].name);
            EXPECT_EQ(entries[i]->dwIndex, i);
            EXPECT_EQ(entries[i]->dwAttributes, items[i].type == AE_IFDIR ? KVPACK_ATTR_DIRECTORY : KVPACK_ATTR_FILE);
            EXPECT_EQ(entries[i]->qwSize, items[i].data.size());
            EXPECT_EQ(entries[i]->tModified, 1600000000);
        }
        EXPECT_EQ(Api().FindNext(archive.get(), nullptr), nullptr);
        // Starts at a value that no entry has, so the check below fails if the position is not
        // written.
        uint32_t index = 99;
        // Compares addresses: a second walk must return the same entry objects, so pointers
        // collected earlier remain usable for extraction.
        EXPECT_EQ(Api().FindFirst(archive.get(), &index), entries[0]);
        EXPECT_EQ(index, 0u);

        // Under their own names, in reverse order (the reader starts again).
        const fs::path own = tmp.Dir("own");
        // The index is tested before it is lowered, which lets an unsigned counter run from 5 down
        // to 0. Going backwards also extracts "sub/dir/data.bin" before "sub/", so the directory
        // entry meets a folder that already exists and must still succeed.
        for (size_t i = items.size(); i-- > 0;) {
            ASSERT_EQ(archive.Extract(entries[i], own), KVPACK_OK)
                << items[i].name << ": " << ErrorText(KVPACK_E_DAMAGED);
        }
        for (const Item& item : items) {
            if (item.type == AE_IFDIR) {
                EXPECT_TRUE(fs::is_directory(own / item.name)) << item.name;
            } else {
                EXPECT_EQ(ReadFile(own / item.name), item.data) << item.name;
            }
        }
        // The archive stores 0755 for the tool and 0644 for the readme, so the pair shows that the
        // execute permission comes from the entry and is not the same for all files.
        EXPECT_NE(fs::status(own / "bin/tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(fs::status(own / "readme.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
        struct stat st {};
        ASSERT_EQ(::stat((own / "readme.txt").c_str(), &st), 0);
        // The time that WriteArchive stores in each entry, not the time of extraction.
        EXPECT_EQ(st.st_mtime, 1600000000);

        // Under a given file name, the way the programs extract: into one folder.
        const fs::path flat = tmp.Dir("flat");
        const KvPackEntry* data = archive.Find("sub/dir/data.bin");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(archive.Extract(data, flat, L"data.bin"), KVPACK_OK);
        EXPECT_EQ(archive.Extract(archive.Find(kUmlautDir + "/" + kGreeting), flat, Wide(kGreeting).c_str()),
                  KVPACK_OK);
        EXPECT_EQ(ReadFile(flat / "data.bin"), items[2].data);
        EXPECT_EQ(ReadFile(flat / kGreeting), items[4].data);
        // An existing file is replaced.
        WriteFile(flat / "readme.txt", "old content that is longer than the new one");
        // The old content has 43 bytes and the new one 14, so writing over the file without
        // shortening it would leave 29 old bytes at its end.
        EXPECT_EQ(archive.Extract(entries[0], flat, L"readme.txt"), KVPACK_OK);
        EXPECT_EQ(ReadFile(flat / "readme.txt"), items[0].data);
        // The exact list also proves that no temporary file stays behind after the three
        // extractions and the replacement.
        EXPECT_EQ(Tree(flat), (std::set<std::string>{"data.bin", kGreeting, "readme.txt"}));
        // The library leaves the calling thread's locale as it found it.
        EXPECT_EQ(::uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
    }
}

TEST(KvPackTest, ReadsArchivesOfTheZipAndTarPrograms) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* archive;
    };
    // Both programs run inside the source folder and write one level above it, so the archive does
    // not pack itself.
    const Case cases[] = {
        {"zip", {"zip", "-q", "-r", "../made.zip", "."}, "made.zip"},
        {"tar", {"tar", "-czf", "../made.tar.gz", "."}, "made.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // A missing program fails the test instead of skipping it, but the other program is still
        // tried.
        if (!HaveProgram(c.program)) {
            ADD_FAILURE() << c.program << " is not installed (scripts/install-deps.sh installs it)";
            continue;
        }
        CTestTempDir tmp{"kvpack"};
        const fs::path source = tmp.Dir("source");
        fs::create_directories(source / kUmlautDir);
        const std::string big = RandomBytes(100 * 1024, 3);
        WriteFile(source / "setup.dll", big);
        WriteFile(source / kUmlautDir / kGreeting, "hallo\n");
        ASSERT_EQ(RunProgram(c.args, source), 0);

        OpenArchive archive(tmp / c.archive);
        ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
        std::set<std::string> names;
        for (const KvPackEntry* e : archive.Entries()) {
            std::string name = e->szFileName;
            // tar called with "." stores names such as "./setup.dll", and the packed folder itself
            // as "./". Removing the prefix makes the names of both programs comparable and leaves
            // the folder's name empty, which the next line drops.
            if (name.rfind("./", 0) == 0) name.erase(0, 2);
            if (!name.empty() && name != ".") names.insert(name);
        }
        EXPECT_TRUE(names.count("setup.dll")) << c.archive;
        EXPECT_TRUE(names.count(kUmlautDir + "/" + kGreeting)) << c.archive;

        const fs::path out = tmp.Dir("out");
        for (const KvPackEntry* e : archive.Entries()) {
            // Directory entries are left out on purpose of the check below: the folder of the
            // greeting file must come from the file's own name.
            if (e->dwAttributes & KVPACK_ATTR_FILE) {
                ASSERT_EQ(archive.Extract(e, out), KVPACK_OK) << e->szFileName;
            }
        }
        EXPECT_EQ(ReadFile(out / "setup.dll"), big);
        EXPECT_EQ(ReadFile(out / kUmlautDir / kGreeting), "hallo\n");
    }
}

TEST(KvPackTest, ZipNamesWithoutUtf8MarkAreCodePage437) {
    // Windows tools write names in the OEM code page without marking them.
    CTestTempDir tmp{"kvpack"};
    const fs::path file = tmp / "oem.zip";
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    struct archive_entry* e = archive_entry_new();
    // This setter takes the bytes as they are, and neither a UTF-8 locale nor the hdrcharset
    // option is active here, so the header carries the raw bytes 0x81 and 0x94 without a UTF-8
    // mark.
    archive_entry_set_pathname(e, "\x81"
                                  "ber\x94"
                                  "ll.txt");  // "über" + "öll" in code page 437
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, 2);
    ASSERT_GE(archive_write_header(a, e), ARCHIVE_WARN);
    archive_write_data(a, "ok", 2);
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);

    OpenArchive archive(file);
    ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
    const auto entries = archive.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // In code page 437, 0x81 is ü and 0x94 is ö, so the listed name has C3 BC and C3 B6 in their
    // places.
    EXPECT_STREQ(entries[0]->szFileName, "\xc3\xbc"
                                         "ber\xc3\xb6"
                                         "ll.txt");
    const fs::path out = tmp.Dir("out");
    ASSERT_EQ(archive.Extract(entries[0], out), KVPACK_OK);
    EXPECT_EQ(ReadFile(out / "\xc3\xbc"
                             "ber\xc3\xb6"
                             "ll.txt"),
              "ok");
}

TEST(KvPackTest, SingleGzipFileIsOneEntry) {
    CTestTempDir tmp{"kvpack"};
    // A zip archive compressed once more stays one file: the programs unpack
    // the outer layer and find the zip archive itself.
    const fs::path innerZip = tmp / "inner.zip";
    // Its bytes become the content of the "product.zip.GZ" case below.
    WriteArchive(innerZip, Format::Zip, {{"a.txt", "a"}});
    struct Case {
        const char* file;
        std::string data;
        const char* entry;
    };
    // The cases cover how the entry gets its name: ".gz" is removed whatever its case, and a file
    // without that ending gets ".out" added. The second case has to yield one entry holding the
    // zip file, not the "a.txt" inside it.
    const Case cases[] = {
        {"setup.exe.gz", RandomBytes(200 * 1024, 11), "setup.exe"},
        {"product.zip.GZ", ReadFile(innerZip), "product.zip"},
        {"noending", "plain text\n", "noending.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = tmp / c.file;
        // The item name "data" does not reach the file, as the raw format stores no names, so the
        // expected entry name can only come from the archive's file name.
        WriteArchive(file, Format::SingleGz, {{"data", c.data}});
        OpenArchive archive(file);
        ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
        const auto entries = archive.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_STREQ(entries[0]->szFileName, c.entry);
        EXPECT_EQ(entries[0]->dwAttributes, KVPACK_ATTR_FILE);
        // The expected size is that of the unpacked content; for the nested case, this is the
        // length of the inner zip file.
        EXPECT_EQ(entries[0]->qwSize, c.data.size());
        const fs::path out = tmp.Dir(std::string("out-") + c.file);
        ASSERT_EQ(archive.Extract(entries[0], out), KVPACK_OK);
        EXPECT_EQ(ReadFile(out / c.entry), c.data);
    }
}

TEST(KvPackTest, EmptyArchivesHaveNoEntries) {
    for (Format format : {Format::Zip, Format::Tar, Format::TarGz}) {
        SCOPED_TRACE(FormatName(format));
        CTestTempDir tmp{"kvpack"};
        const fs::path file = tmp / "empty.archive";
        // A well-formed archive without items opens successfully with a count of 0. It differs
        // from a file of zero bytes, which the damaged archive test expects to be refused with
        // KVPACK_E_FORMAT.
        WriteArchive(file, format, {});
        OpenArchive archive(file);
        ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
        EXPECT_EQ(archive.count(), 0u);
        EXPECT_EQ(Api().FindFirst(archive.get(), nullptr), nullptr);
        EXPECT_EQ(Api().FindNext(archive.get(), nullptr), nullptr);
    }
}

TEST(KvPackTest, DamagedArchivesAreErrorsWithText) {
    CTestTempDir tmp{"kvpack"};
    const std::string text(200 * 1024, 'x');
    const fs::path zip = tmp / "good.zip";
    WriteArchive(zip, Format::Zip, {{"first.txt", "first\n"}, {"second.txt", RandomBytes(100 * 1024, 5)}});
    const fs::path tgz = tmp / "good.tar.gz";
    WriteArchive(tgz, Format::TarGz, {{"first.txt", "first\n"}, {"second.bin", RandomBytes(100 * 1024, 6)}});
    const std::string zipBytes = ReadFile(zip);
    const std::string tgzBytes = ReadFile(tgz);

    struct Case {
        const char* name;
        std::string bytes;
        int32_t code;
    };
    // Unknown content gives KVPACK_E_FORMAT, while a recognisable archive that ends too early
    // gives KVPACK_E_DAMAGED. Random data makes up nearly all of both good files, so the cut at
    // half falls inside the second item, and the zip file also loses the central directory at its
    // end.
    const Case cases[] = {
        {"text.zip", "this is no archive at all\n", KVPACK_E_FORMAT},
        {"empty.zip", "", KVPACK_E_FORMAT},
        {"half.zip", zipBytes.substr(0, zipBytes.size() / 2), KVPACK_E_DAMAGED},
        {"half.tar.gz", tgzBytes.substr(0, tgzBytes.size() / 2), KVPACK_E_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = tmp / c.name;
        WriteFile(file, c.bytes);
        OpenArchive archive(file);
        EXPECT_EQ(archive.get(), nullptr);
        EXPECT_EQ(archive.error(), c.code);
        const std::string message = ErrorText(archive.error());
        // The detail after the general text must name the archive file, so that a user can tell
        // which one failed.
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    }

    OpenArchive missing(tmp / "missing.zip");
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(missing.error(), KVPACK_E_OPEN);
    // The detail also carries the system's reason for the failed open.
    EXPECT_NE(ErrorText(KVPACK_E_OPEN).find("No such file"), std::string::npos) << ErrorText(KVPACK_E_OPEN);

    // Damaged data behind an intact directory: the entry fails to extract and
    // leaves nothing behind; the intact entry still extracts.
    std::string broken = zipBytes;
    // The first match is the name in the entry's local header, ahead of its data; adding its 10
    // characters gives the end of the name. The further 200 bytes skip the rest of the header, and
    // the next 200 are changed. With about 100 KB of data, the changed range stays clear of the
    // central directory, so opening still works.
    const size_t secondData = broken.find("second.txt") + 10;
    for (size_t i = secondData + 200; i < secondData + 400; ++i) broken[i] = static_cast<char>(broken[i] ^ 0x5A);
    const fs::path brokenZip = tmp / "broken.zip";
    WriteFile(brokenZip, broken);
    OpenArchive archive(brokenZip);
    ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
    const fs::path out = tmp.Dir("out");
    const int32_t rc = archive.Extract(archive.Find("second.txt"), out);
    EXPECT_EQ(rc, KVPACK_E_DAMAGED);
    EXPECT_NE(ErrorText(rc).find("second.txt"), std::string::npos) << ErrorText(rc);
    // The tree must be completely empty, which rules out a partial file under its final name as
    // well as a leftover temporary one.
    EXPECT_TRUE(Tree(out).empty());
    // Extracted after the failure and through the same handle, so one bad entry must not spoil the
    // archive for later calls.
    EXPECT_EQ(archive.Extract(archive.Find("first.txt"), out), KVPACK_OK);
    EXPECT_EQ(ReadFile(out / "first.txt"), "first\n");
}

TEST(KvPackTest, EntriesCannotEscapeTheDestination) {
    // The names are absolute, climb with either separator, or start with a drive.
    // "a/../../evil.txt" goes one level down and two up, ending one above the destination. "ok/.."
    // ends at the destination itself and is refused as well.
    const std::vector<std::string> escaping = {
        "../evil.txt", "/tmp/kvpack-absolute-evil.txt", "a/../../evil.txt", "..\\evil.txt", "C:\\evil.txt", "ok/..",
    };
    for (Format format : {Format::Zip, Format::TarGz}) {
        SCOPED_TRACE(FormatName(format));
        CTestTempDir tmp{"kvpack"};
        std::vector<Item> items;
        for (const std::string& name : escaping) items.push_back({name, "payload"});
        const fs::path file = tmp / "escape.archive";
        WriteArchive(file, format, items);
        // The destination lies two levels below the temporary folder, so "../evil.txt" would land
        // in "deep" and be seen by the tree check.
        const fs::path out = tmp.Dir("deep/out");

        OpenArchive archive(file);
        ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
        for (const std::string& name : escaping) {
            const KvPackEntry* entry = archive.Find(name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(archive.Extract(entry, out), KVPACK_E_UNSAFE_NAME) << name;
            // Under a file name of the caller's choosing it lands inside.
            EXPECT_EQ(archive.Extract(entry, out, L"evil.txt"), KVPACK_OK) << name;
        }
        // Each round wrote the same "evil.txt" again, so one file is expected after six entries.
        // Any other name in the list would be a write outside the destination.
        EXPECT_EQ(Tree(tmp.Path()), (std::set<std::string>{"escape.archive", "deep", "deep/out", "deep/out/evil.txt"}));
        EXPECT_FALSE(fs::exists("/tmp/kvpack-absolute-evil.txt"));

        // Target names given by the caller are held to the same rule.
        for (const wchar_t* name : {L"../x.txt", L"/tmp/x.txt", L"sub/../../x.txt", L"..\\x.txt", L"D:x.txt"}) {
            // The entry's stored name plays no part once the caller gives one. "D:x.txt" has no
            // separator at all and must still be refused for its drive prefix.
            EXPECT_EQ(archive.Extract(archive.Find(escaping[0]), out, name), KVPACK_E_UNSAFE_NAME) << Narrow(name);
        }
        EXPECT_NE(ErrorText(KVPACK_E_UNSAFE_NAME).find("destination"), std::string::npos);
    }
}

TEST(KvPackTest, LinksNeitherComeOutNorRedirectWrites) {
    CTestTempDir tmp{"kvpack"};
    const fs::path outside = tmp.Dir("outside");
    const fs::path file = tmp / "links.tar";
    // The order matters: an unpacker that created the link first would then write
    // "link/payload.txt" into the outside folder.
    WriteArchive(file, Format::Tar,
                 {
                     Symlink("link", outside.string()),
                     {"link/payload.txt", "through the link"},
                     {"real.txt", "real"},
                     Hardlink("hard.txt", "real.txt"),
                 });
    OpenArchive archive(file);
    ASSERT_NE(archive.get(), nullptr) << ErrorText(archive.error());
    std::vector<std::string> names;
    for (const KvPackEntry* e : archive.Entries()) names.push_back(e->szFileName);
    // Neither link is listed, while the file stored beneath the symbolic link's name is kept as an
    // ordinary entry.
    EXPECT_EQ(names, (std::vector<std::string>{"link/payload.txt", "real.txt"}));

    // The symbolic link is not created, so the file lands in a real folder.
    const fs::path out = tmp.Dir("out");
    EXPECT_EQ(archive.Extract(archive.Find("link/payload.txt"), out), KVPACK_OK);
    // symlink_status does not follow links, so a link pointing to a directory would not pass as
    // one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out / "link")));
    EXPECT_TRUE(fs::is_empty(outside));

    // A link planted in the destination is not followed on the way ...
    const fs::path planted = tmp.Dir("planted");
    fs::create_directory_symlink(outside, planted / "link");
    // A link in a folder part is refused outright, even though the stored name itself has nothing
    // wrong with it.
    EXPECT_EQ(archive.Extract(archive.Find("link/payload.txt"), planted), KVPACK_E_UNSAFE_NAME);
    EXPECT_TRUE(fs::is_empty(outside));
    // ... and a link in place of the target is replaced, not written through.
    WriteFile(outside / "victim.txt", "untouched");
    fs::create_symlink(outside / "victim.txt", planted / "real.txt");
    EXPECT_EQ(archive.Extract(archive.Find("real.txt"), planted), KVPACK_OK);
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "untouched");
    // The finished file takes the place of the link, so the link is gone while the file it pointed
    // to keeps its content.
    EXPECT_FALSE(fs::is_symlink(planted / "real.txt"));
    EXPECT_EQ(ReadFile(planted / "real.txt"), "real");
}

TEST(KvPackTest, RefusesBadArguments) {
    CTestTempDir tmp{"kvpack"};
    const fs::path file = tmp / "a.zip";
    WriteArchive(file, Format::Zip, {{"a.txt", "a"}, Dir("dir/")});
    const fs::path other = tmp / "b.zip";
    WriteArchive(other, Format::Zip, {{"b.txt", "b"}});
    const KvPackApi& api = Api();

    int32_t error = -1;
    uint32_t version = 0;
    void* session = api.Init(0, &error, &version);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(error, KVPACK_OK);
    EXPECT_EQ(version, KVPACK_INTERFACE_VERSION);

    // The preset goes back to -1 so that the KVPACK_OK left by the first call cannot hide an
    // unwritten result.
    error = -1;
    EXPECT_EQ(api.Init(1, &error, nullptr), nullptr);
    EXPECT_EQ(error, KVPACK_E_INVALID_ARGUMENT);

    struct OpenCase {
        const char* name;
        void* session;
        const wchar_t* path;
        uint32_t flags;
        uintptr_t reserved;
    };
    const std::wstring path = Wide(file.string());
    int dummy = 0;
    // Each row has one wrong argument and is valid otherwise, so the refusal can be traced to it.
    // The address of dummy is a real one that KvPackInit never gave out.
    const OpenCase opens[] = {
        {"no session", nullptr, path.c_str(), 0, 0}, {"not a session", &dummy, path.c_str(), 0, 0},
        {"no path", session, nullptr, 0, 0},         {"empty path", session, L"", 0, 0},
        {"flags", session, path.c_str(), 4, 0},      {"reserved", session, path.c_str(), 0, 1},
    };
    for (const OpenCase& c : opens) {
        error = -1;
        EXPECT_EQ(api.OpenW(c.session, c.path, c.flags, &error, nullptr, c.reserved), nullptr) << c.name;
        EXPECT_EQ(error, KVPACK_E_INVALID_ARGUMENT) << c.name;
    }

    // The result code and the count are optional, so both null pointers have to be accepted here.
    void* archive = api.OpenW(session, path.c_str(), 0, nullptr, nullptr, 0);
    ASSERT_NE(archive, nullptr);
    void* archiveB = api.OpenW(session, Wide(other.string()).c_str(), 0, nullptr, nullptr, 0);
    ASSERT_NE(archiveB, nullptr);
    const KvPackEntry* entry = api.FindFirst(archive, nullptr);
    const KvPackEntry* foreign = api.FindFirst(archiveB, nullptr);
    const std::wstring out = Wide(tmp.Dir("out").string());
    // Equal in content but at another address. Entries are recognised by their address, so this
    // copy must be refused like a foreign one.
    KvPackEntry copy = *entry;

    struct ExtractCase {
        const char* name;
        void* archive;
        const KvPackEntry* entry;
        const wchar_t* dir;
        int32_t code;
    };
    const std::wstring missingDir = Wide((tmp / "no-such-dir").string());
    const std::wstring fileAsDir = Wide(file.string());
    // As above, one thing is wrong in each row. The foreign entry has the same position 0 as the
    // archive's own first entry, so an index check alone would not tell them apart.
    const ExtractCase extracts[] = {
        {"no archive", nullptr, entry, out.c_str(), KVPACK_E_INVALID_ARGUMENT},
        {"session as archive", session, entry, out.c_str(), KVPACK_E_INVALID_ARGUMENT},
        {"no entry", archive, nullptr, out.c_str(), KVPACK_E_ENTRY},
        {"entry of another archive", archive, foreign, out.c_str(), KVPACK_E_ENTRY},
        {"copied entry", archive, &copy, out.c_str(), KVPACK_E_ENTRY},
        {"no destination", archive, entry, nullptr, KVPACK_E_INVALID_ARGUMENT},
        {"missing destination", archive, entry, missingDir.c_str(), KVPACK_E_DESTINATION},
        {"file as destination", archive, entry, fileAsDir.c_str(), KVPACK_E_DESTINATION},
    };
    for (const ExtractCase& c : extracts) {
        EXPECT_EQ(api.ExtractFileW(c.archive, c.entry, c.dir, nullptr), c.code) << c.name;
    }
    // A missing destination is an error and must not be created along the way.
    EXPECT_FALSE(fs::exists(tmp / "no-such-dir"));

    // A directory entry makes the directory; a file cannot replace a directory.
    const KvPackEntry* dir = api.FindNext(archive, nullptr);
    // This is the second entry: the find position still stands at the first one, undisturbed by
    // the extractions above and by the walk in the other archive.
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(api.ExtractFileW(archive, dir, out.c_str(), nullptr), KVPACK_OK);
    EXPECT_TRUE(fs::is_directory(tmp / "out" / "dir"));
    // Relies on the line above having created "dir"; without that folder, the name would be free
    // and the file would be written.
    EXPECT_EQ(api.ExtractFileW(archive, entry, out.c_str(), L"dir"), KVPACK_E_WRITE);

    EXPECT_EQ(api.FindFirst(nullptr, nullptr), nullptr);
    // A live session is still no archive, so the handle kinds are told apart and not just tested
    // for null.
    EXPECT_EQ(api.FindNext(session, nullptr), nullptr);
    EXPECT_EQ(api.GetSize(nullptr), -1);
    EXPECT_EQ(api.GetExpSize(nullptr), -1);
    EXPECT_EQ(api.GetFileCount(session), -1);

    // Archives go before their session, as in OpenArchive, and the null calls among them must do
    // nothing.
    api.CloseW(archiveB);
    api.CloseW(archive);
    api.CloseW(nullptr);
    api.Uninit(session);
    api.Uninit(nullptr);
}

TEST(KvPackTest, TextsFitTheirBuffers) {
    const KvPackApi& api = Api();
    wchar_t version[64];
    ASSERT_EQ(api.GetVersionInfo(version, 64), KVPACK_OK);
    EXPECT_EQ(Narrow(version).rfind("KvPack 1.0 (libarchive ", 0), 0u) << Narrow(version);
    // The array has four characters, but the call is told of three. The text is cut to "Kv" plus
    // its zero, and the fourth character must keep its mark.
    wchar_t tiny[4] = {L'x', L'x', L'x', L'x'};
    ASSERT_EQ(api.GetVersionInfo(tiny, 3), KVPACK_OK);
    EXPECT_EQ(std::wstring(tiny), L"Kv");
    EXPECT_EQ(tiny[3], L'x');
    EXPECT_EQ(api.GetVersionInfo(nullptr, 10), KVPACK_E_INVALID_ARGUMENT);

    // A failure with a long path: the text is cut to the buffer of 260.
    CTestTempDir tmp{"kvpack"};
    // The two parts add more than 400 characters to the temporary path, well beyond the buffer,
    // while each stays below the usual limit of 255 bytes for one name.
    const fs::path longPath = tmp / (std::string(200, 'n') + "/" + std::string(200, 'm') + ".zip");
    OpenArchive missing(longPath);
    ASSERT_EQ(missing.error(), KVPACK_E_OPEN);
    // Eight marked characters follow the official size, so that a write past it can be seen.
    wchar_t buffer[KVPACK_ERROR_TEXT_CHARS + 8];
    std::wmemset(buffer, L'#', KVPACK_ERROR_TEXT_CHARS + 8);
    api.GetErrorMessageW(KVPACK_E_OPEN, buffer);
    // 259 characters and the zero fill the 260 exactly, so index 260 is the first that must stay
    // untouched.
    EXPECT_EQ(std::wcslen(buffer), static_cast<size_t>(KVPACK_ERROR_TEXT_CHARS - 1));
    EXPECT_EQ(buffer[KVPACK_ERROR_TEXT_CHARS], L'#');

    // Every code has its own text; unknown codes say so.
    std::set<std::string> texts;
    for (int32_t code = KVPACK_E_NOT_DONE; code <= KVPACK_E_DESTINATION; ++code) {
        // Cut at the colon, since the failed open above left a detail for KVPACK_E_OPEN on this
        // thread. A text without a colon is kept whole, because find then gives npos.
        texts.insert(ErrorText(code).substr(0, ErrorText(code).find(':')));
    }
    // The codes run from -1 to 10, which makes 12 different texts, hence the 10 + 2.
    EXPECT_EQ(texts.size(), static_cast<size_t>(KVPACK_E_DESTINATION + 2));
    EXPECT_NE(ErrorText(4711).find("4711"), std::string::npos);
    // There is no result to check: the call only has to return when given a null buffer.
    api.GetErrorMessageW(KVPACK_OK, nullptr);
}

TEST(KvPackTest, OneArchiveServesSeveralThreads) {
    CTestTempDir tmp{"kvpack"};
    const std::vector<Item> items = SampleItems();
    const fs::path file = tmp / "shared.tar.gz";
    WriteArchive(file, Format::TarGz, items);
    OpenArchive archive(file);
    ASSERT_NE(archive.get(), nullptr);
    const auto entries = archive.Entries();

    std::vector<std::thread> threads;
    // One counter for each thread, so no lock is needed; the values are read only after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own destination, so the threads share the archive handle and not
            // the target files.
            const fs::path out = tmp / ("out" + std::to_string(t));
            fs::create_directories(out);
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < entries.size(); ++i) {
                    // Shifts the order by the thread number: with six entries, thread 2 asks for
                    // 2, 3, 4, 5, 0, 1. The threads thus want different entries at the same time,
                    // and each extracts 18 in its three rounds.
                    const size_t k = (i + t) % entries.size();
                    if (archive.Extract(entries[k], out) != KVPACK_OK) ++failures[t];
                }
            }
        });
    }
    // The threads use the archive, the entries and the counters by reference, so they must end
    // before any of these is checked or destroyed.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(failures[t], 0);
        // The large file is the one most likely to show data mixed up between threads, so its
        // content is compared and not just the result codes.
        EXPECT_EQ(ReadFile(tmp / ("out" + std::to_string(t)) / "sub/dir/data.bin"), items[2].data);
    }
}
