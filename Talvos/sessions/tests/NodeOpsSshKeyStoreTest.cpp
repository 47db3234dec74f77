// The store of uploaded SSH keys: the identifier a console sees is opaque
// (no path, no pass phrase), key and pass phrase are readable by the server
// alone, and only identifiers of the store's own form resolve.

#include "sessions/CSshKeyStore.h"

#include "nodes/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <sys/stat.h>

namespace {

using shelltest::TempDir;
namespace fs = std::filesystem;

// lstat looks at the name itself, so a symbolic link put in place of a key would be judged by its
// own mode and not by that of its target. The mask drops the file type and the setuid, setgid and
// sticky bits, which leaves a number that compares directly with 0700 or 0600.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Members are initialised in the order of their declaration: keys needs dir, and store needs keys,
// so the three must stay in this order. The fixture only names the key directory; a test may put
// an open directory or a plain file there before the first CreateKey.
class NodeOpsSshKeyStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path keys = dir / "SSHKeys";
    CSshKeyStore store{Utf8ToWide(keys.string())};
};

TEST_F(NodeOpsSshKeyStoreTest, IdentifierNamesNeitherPathNorPassPhrase) {
    std::wstring keyPath;
    // The comma and the "SSHPASS:" inside the pass phrase would show up in the searches below if
    // the phrase were pasted into the identifier, and would spoil the round trip if it were cut at
    // such marks.
    const std::wstring identifier = store.CreateKey(L"s3cret,SSHPASS:x", keyPath);

    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(identifier.rfind(L"SSHPRIVKEYFILE:SSH", 0), 0u) << WideToUtf8(identifier);
    EXPECT_EQ(identifier.find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(identifier.find(L"SSHPASS"), std::wstring::npos);
    EXPECT_EQ(identifier.find(L'/'), std::wstring::npos);
    EXPECT_EQ(identifier.find(Utf8ToWide(dir.path().string())), std::wstring::npos);

    std::wstring resolvedPath, passPhrase;
    ASSERT_TRUE(store.Resolve(identifier, resolvedPath, passPhrase));
    EXPECT_EQ(resolvedPath, keyPath);
    EXPECT_EQ(passPhrase, L"s3cret,SSHPASS:x");
    EXPECT_EQ(fs::path(WideToUtf8(keyPath)).parent_path(), keys);
}

TEST_F(NodeOpsSshKeyStoreTest, FilesAndDirectoryAreTheServersAlone) {
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(L"phrase", keyPath);
    const fs::path key = WideToUtf8(keyPath);
    EXPECT_EQ(ModeOf(keys), 0700u);
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(ModeOf(key.string() + ".pass"), 0600u);
    // CreateKey leaves an empty file at keyPath; only the pass phrase, in the file beside it, has
    // content at this point.
    EXPECT_EQ(fs::file_size(key), 0u);
    EXPECT_EQ(shelltest::ReadFile(key.string() + ".pass"), "phrase");
}

TEST_F(NodeOpsSshKeyStoreTest, ExistingDirectoryIsMadePrivate) {
    fs::create_directories(keys);
    // This gives mode 0744. The store was constructed before the directory existed, so it is
    // CreateKey that has to tighten it to 0700.
    fs::permissions(keys, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::wstring keyPath;
    store.CreateKey(L"", keyPath);
    EXPECT_EQ(ModeOf(keys), 0700u);
}

TEST_F(NodeOpsSshKeyStoreTest, KeyWithoutPassPhraseHasNoPassFile) {
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(L"", keyPath);
    EXPECT_FALSE(fs::exists(WideToUtf8(keyPath) + ".pass"));
    // The old text shows that Resolve clears the output when there is no pass phrase, instead of
    // leaving it as it was.
    std::wstring resolvedPath, passPhrase = L"left over";
    ASSERT_TRUE(store.Resolve(identifier, resolvedPath, passPhrase));
    EXPECT_TRUE(passPhrase.empty());
}

TEST_F(NodeOpsSshKeyStoreTest, EveryKeyGetsItsOwnName) {
    std::set<std::wstring> identifiers;
    for (int i = 0; i < 20; ++i) {
        std::wstring keyPath;
        // The set drops duplicates, so 20 insertions give a size of 20 only if no two identifiers
        // are equal.
        identifiers.insert(store.CreateKey(L"", keyPath));
    }
    EXPECT_EQ(identifiers.size(), 20u);
}

TEST_F(NodeOpsSshKeyStoreTest, OnlyTheStoresOwnIdentifiersResolve) {
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(L"", keyPath);
    const std::wstring name = identifier.substr(std::wstring(CSshKeyStore::kIdentifierPrefix).size());
    // This file really exists one level above the key directory, where "../outside" would lead, so
    // a refusal cannot be put down to a missing target.
    shelltest::WriteFile(dir / "outside", "secret");
    // The name belongs to a key that exists, so its variants are refused for their form: no
    // prefix, a lower-case prefix, or a path behind the name. The 32 letters g have the length of
    // the well-formed entry, but g is no hexadecimal digit.
    const std::wstring refused[] = {
        L"",
        name,
        L"SSHPRIVKEYFILE:" + Utf8ToWide((dir / "outside").string()),
        L"SSHPRIVKEYFILE:../outside",
        L"SSHPRIVKEYFILE:" + name + L"/../../outside",
        L"sshprivkeyfile:" + name,
        L"SSHPRIVKEYFILE:SSH" + std::wstring(32, L'g'),
        // Well formed, but never handed out.
        L"SSHPRIVKEYFILE:SSH" + std::wstring(32, L'0'),
    };
    for (const std::wstring& text : refused) {
        std::wstring path, passPhrase;
        EXPECT_FALSE(store.Resolve(text, path, passPhrase)) << WideToUtf8(text);
        EXPECT_FALSE(store.Remove(text)) << WideToUtf8(text);
    }
    // Remove was tried on each text as well, so the file must have survived those calls.
    EXPECT_TRUE(fs::exists(dir / "outside"));
}

TEST_F(NodeOpsSshKeyStoreTest, RemoveTakesKeyAndPassPhrase) {
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(L"phrase", keyPath);
    ASSERT_TRUE(store.Remove(identifier));
    EXPECT_FALSE(fs::exists(WideToUtf8(keyPath)));
    EXPECT_FALSE(fs::exists(WideToUtf8(keyPath) + ".pass"));
    std::wstring path, passPhrase;
    EXPECT_FALSE(store.Resolve(identifier, path, passPhrase));
}

TEST_F(NodeOpsSshKeyStoreTest, UnusableDirectoryIsMessage7115) {
    nodetest::UseServerMessages();
    // A regular file in this place stops the directory from being created even for a privileged
    // user, which permission bits would not.
    shelltest::WriteFile(keys, "a file where the directory should be");
    std::wstring keyPath;
    try {
        store.CreateKey(L"phrase", keyPath);
        // FAIL records the failure and returns from the test; it is reached only if CreateKey did
        // not throw.
        FAIL() << "a key was created";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(nodetest::MessageIdOf(e), 7115) << e.what();
    }
}

}  // namespace
