#include "CTestTempDir.h"
#include "corlibw/Exception.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Note {
    std::string owner;  // without its terminating zero
    uint32_t type;
    std::string desc;  // stored with a terminating zero, padded to 64 bytes
};

void Append(std::vector<char>& out, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + n);
}

void Pad4(std::vector<char>& out) {
    while (out.size() % 4) out.push_back('\0');
}

std::vector<char> NoteBytes(const std::vector<Note>& notes) {
    std::vector<char> out;
    for (const Note& n : notes) {
        const uint32_t namesz = static_cast<uint32_t>(n.owner.size() + 1);
        const uint32_t descsz = 64;
        Append(out, &namesz, 4);
        Append(out, &descsz, 4);
        Append(out, &n.type, 4);
        Append(out, n.owner.c_str(), namesz);
        Pad4(out);
        std::string desc = n.desc;
        desc.resize(64, '\0');
        Append(out, desc.data(), 64);
    }
    return out;
}

// A minimal relocatable ELF file of the given class with a section name
// table and, when sectionName is not empty, one note section of that name.
template <class Ehdr, class Shdr>
std::vector<char> MakeElf(unsigned char elfClass, const std::string& sectionName, const std::vector<Note>& notes,
                          uint64_t noteSizeOverride = 0) {
    std::string names("\0.shstrtab\0", 11);
    const uint32_t noteName = static_cast<uint32_t>(names.size());
    names += sectionName;
    names += '\0';

    std::vector<char> file(sizeof(Ehdr), '\0');
    const uint64_t namesOffset = file.size();
    Append(file, names.data(), names.size());
    Pad4(file);
    const uint64_t noteOffset = file.size();
    const std::vector<char> noteBytes = NoteBytes(notes);
    Append(file, noteBytes.data(), noteBytes.size());
    while (file.size() % 8) file.push_back('\0');
    const uint64_t shoff = file.size();

    std::vector<Shdr> sections(sectionName.empty() ? 2 : 3);
    std::memset(sections.data(), 0, sections.size() * sizeof(Shdr));
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesOffset;
    sections[1].sh_size = names.size();
    if (!sectionName.empty()) {
        sections[2].sh_name = noteName;
        sections[2].sh_type = SHT_NOTE;
        sections[2].sh_offset = noteOffset;
        sections[2].sh_size = noteSizeOverride ? noteSizeOverride : noteBytes.size();
    }
    Append(file, sections.data(), sections.size() * sizeof(Shdr));

    Ehdr eh;
    std::memset(&eh, 0, sizeof eh);
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = elfClass;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_REL;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Ehdr);
    eh.e_shoff = shoff;
    eh.e_shentsize = sizeof(Shdr);
    eh.e_shnum = static_cast<uint16_t>(sections.size());
    eh.e_shstrndx = 1;
    std::memcpy(file.data(), &eh, sizeof eh);
    return file;
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ModuleInfo InfoOf(const fs::path& path) {
    ModuleInfo info;
    GetModuleInfo(Utf8ToWide(path.string()), info);
    return info;
}

const char kSection[] = ".note.orlani.version";

}  // namespace

TEST(ModuleInfoTest, ReadsTheVersionNoteOfCraftedFiles) {
    CTestTempDir dir{"corlibw-mod"};
    const Note ours{"Orlani", 1, "6.1.2.3"};
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const wchar_t* version;
    };
    const std::vector<char> good64 = MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {ours});
    std::vector<char> truncated = good64;
    truncated.resize(sizeof(Elf64_Ehdr) + 40);
    const Case cases[] = {
        {"elf64", good64, L"6.1.2.3"},
        {"elf32", MakeElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, kSection, {ours}), L"6.1.2.3"},
        {"after-other-note", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {{"GNU", 1, "x"}, ours}),
         L"6.1.2.3"},
        {"other-owner", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {{"Orlanix", 1, "9"}}), L"-"},
        {"other-type", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {{"Orlani", 2, "9"}}), L"-"},
        {"empty-version", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {{"Orlani", 1, ""}}), L"-"},
        {"other-section", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, ".note.gnu.build-id", {ours}), L"-"},
        {"no-note-section", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, "", {}), L"-"},
        {"section-past-end", MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, kSection, {ours}, 1u << 19), L"-"},
        {"truncated", truncated, L"-"},
        {"text", std::vector<char>{'h', 'e', 'l', 'l', 'o', '\n'}, L"-"},
        {"empty", std::vector<char>{}, L"-"},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        WriteFile(path, c.bytes);
        const ModuleInfo info = InfoOf(path);
        EXPECT_EQ(info.version, c.version) << c.name;
        EXPECT_EQ(info.details, c.version) << c.name;
    }
}

TEST(ModuleInfoTest, UnreadableFilesThrow) {
    CTestTempDir dir{"corlibw-mod"};
    fs::create_directory(dir / "sub");
    struct Case {
        fs::path path;
        int code;
    };
    const Case cases[] = {{dir / "missing.so", ENOENT}, {dir / "sub", EISDIR}};
    for (const Case& c : cases) {
        ModuleInfo info;
        try {
            GetModuleInfo(Utf8ToWide(c.path.string()), info);
            ADD_FAILURE() << c.path;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), c.code) << c.path;
            EXPECT_NE(e.text().find(Utf8ToWide(c.path.string())), std::wstring::npos) << e.what();
        }
    }
}

TEST(ModuleInfoTest, TryGetModuleInfoAnswersFalseForAnUnreadableFile) {
    CTestTempDir dir{"corlibw-mod"};
    std::ofstream(dir / "plain.so") << "no ELF file";
    ModuleInfo info;
    EXPECT_TRUE(TryGetModuleInfo(dir.WPath("plain.so"), info));
    EXPECT_EQ(info.version, L"-");
    EXPECT_FALSE(TryGetModuleInfo(dir.WPath("missing.so"), info));
}

TEST(ModuleInfoTest, OurBuiltLibraryCarriesItsVersion) {
    Dl_info where{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&GetModuleInfo), &where), 0);
    const fs::path library = fs::canonical(where.dli_fname);
    const ModuleInfo info = InfoOf(library);
    EXPECT_TRUE(std::regex_match(WideToUtf8(info.version), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << WideToUtf8(info.version);

    // Named the Windows way, the same file is found.
    ModuleInfo byWindowsName;
    GetModuleInfo(Utf8ToWide((library.parent_path() / "corlibw.dll").string()), byWindowsName);
    EXPECT_EQ(byWindowsName.version, info.version);

    // The test program is not stamped.
    EXPECT_EQ(InfoOf(fs::canonical("/proc/self/exe")).version, L"-");
}
