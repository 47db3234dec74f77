// The console accounts in "talvos.ini": loading and saving, logins with the
// stored digest forms, the rules on names and on the administrator account,
// and what the repository tells the session manager.

#include "sessions/CAccountRepository.h"
#include "sessions/PasswordDigest.h"

#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "nodes/PermissionNames.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/Md5Digest.h"
#include "service/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using shelltest::ReadFile;
using shelltest::TempDir;
using shelltest::WriteFile;

// The server's message table as the exceptions' localizer, so that their
// texts carry the message id ("[7567]").
class MessageTable {
public:
    // The initializer list reads the localizer in force before the body replaces it, so m_old
    // holds the one to put back. Nested or consecutive tables therefore unwind correctly as long
    // as they are destroyed in reverse order.
    MessageTable() : m_old(GetExceptionLocalizer()) {
        m_localizer.Load(Utf8ToWide(KV_MESSAGE_FILE));
        // The global localizer now points into this object. It must stay at its address and
        // outlive each exception text built through it, which is why the fixture holds it as a
        // member rather than as a temporary.
        SetExceptionLocalizer(&m_localizer);
    }
    // The destructor body runs before the members are destroyed, so the global pointer has left
    // m_localizer by the time that table goes away.
    ~MessageTable() { SetExceptionLocalizer(m_old); }

private:
    CKvLocalizer m_localizer;
    CKvLocalizer* m_old;
};

// Records what the repository tells the session manager.
class RecordedEvents : public IAccountEvents {
public:
    // Closed connections and account changes go into two separate lists. A test can check the
    // number and order within each list, but not whether a close came before or after a change.
    void CloseUserConnection(uint32_t userId) override { closed.push_back(userId); }
    void AccountChanged(uint32_t userId, int32_t change) override { changes.emplace_back(userId, change); }
    void Clear() {
        closed.clear();
        changes.clear();
    }
    std::vector<uint32_t> closed;
    std::vector<std::pair<uint32_t, int32_t>> changes;
};

using Change = std::pair<uint32_t, int32_t>;

// The message id that a localized exception of the call carries, or -1 when
// it threw none (or another kind).
template <class Call>
int MessageOf(Call&& call) {
    // The negative results keep the outcomes apart: -1 means that nothing was thrown, -2 a
    // localized exception whose text has no ";[" mark, and -3 any other exception. A test that
    // expects an id fails on all three and shows which one it was.
    try {
        call();
    } catch (const CKvLocalizedException& e) {
        const std::wstring& text = e.text();
        const size_t open = text.find(L";[");
        if (open == std::wstring::npos) return -2;
        // Skipping the two characters of ";[" leaves the digits in front, and stoi stops at the
        // closing bracket: ";[7567]" gives 7567.
        return std::stoi(text.substr(open + 2));
    } catch (...) {
        return -3;
    }
    return -1;
}

CUserAccount Record(const std::wstring& name, const std::wstring& rights = L"BROWSE_NODES") {
    CUserAccount account;
    account.m_userName = name;
    account.m_realName = L"Real " + name;
    account.m_email = name + L"@example.org";
    account.m_permissions.FromString(rights);
    return account;
}

class AccountRepositoryTest : public ::testing::Test {
protected:
    // The repository is given the directory, while the tests read and write this file inside it.
    // Both must name the same "talvos.ini", or a prepared file would never be loaded.
    fs::path Ini() const { return m_dir / "talvos.ini"; }
    std::wstring Data() const { return m_dir.wpath(); }
    std::unique_ptr<CAccountRepository> Open(
        CAccountRepository::LoadMode mode = CAccountRepository::LoadMode::RequireAccounts) {
        // The repository keeps reporting to m_events, so it has to go before the fixture does.
        // Tests hold it in a local variable, which ends with the test body. The default mode is
        // the strict one, in which a file without a usable account makes the constructor throw.
        return std::make_unique<CAccountRepository>(Data(), nullptr, &m_events, mode);
    }
    // A repository with the administrator (id 0) and "alice" (id 1).
    std::unique_ptr<CAccountRepository> OpenWithTwo() {
        // The temporary directory has no "talvos.ini" yet, so the strict mode would throw here.
        // The order of the two additions matters: the first account of an empty repository gets id
        // 0 and becomes the administrator, the second gets id 1.
        auto repository = Open(CAccountRepository::LoadMode::AllowEmpty);
        repository->AddAccount(Record(L"Administrator", L"All"), L"admin-pw", false);
        repository->AddAccount(Record(L"alice"), L"alice-pw", false);
        // Starts each test with empty lists, so that an exact comparison of the events sees just
        // what the test itself caused.
        m_events.Clear();
        return repository;
    }
    std::wstring Value(const std::wstring& section, const std::wstring& key) const {
        // Reads the file anew on each call, so it shows what was saved and not what the repository
        // holds in memory. The default text separates an absent key from one that is present but
        // empty, as with "Permissions=".
        return IniFile(Utf8ToWide(Ini().string())).GetString(section, key, L"<missing>");
    }

    MessageTable m_messages;
    TempDir m_dir;
    RecordedEvents m_events;
};

TEST_F(AccountRepositoryTest, LoadsTheStoredLayoutAndSavesItBackInOrder) {
    // All four accounts share one digest in the old MD5 form. Loading has to accept it as it
    // stands, since no login takes place in this test.
    std::wstring md5;
    HashPassword(L"pw", md5);
    const std::string digest = WideToUtf8(md5);
    WriteFile(Ini(), "; server settings\n"
                     "[Nodes]\nNodeSaveInterval=60\n"
                     // The first account may sit in a section without number.
                     "[User]\nUserName=Administrator\nDirectory=C:\\Data\\Admin\\\nPasswortHash=" +
                         digest +
                         "\nPermissions=BROWSE_NODES\nDisabled=TRUE\n"
                         // Ids need not follow the index; no Permissions key: all rights.
                         "[User1]\nUserID=7\nUserName=bob\nDirectory=bob\nPasswortHash=" +
                         digest +
                         "\nRealName=Bob B\nDescription= padded \nEMail=bob@example.org\nLastLogin=1234\n"
                         // An empty Permissions value: no rights.
                         "[User2]\nUserID=3\nUserName=carol\nDirectory=carol\nPasswortHash=" +
                         digest +
                         "\nPermissions=\nDisabled=true\n"
                         // The same user id again: the first section wins.
                         "[User3]\nUserID=7\nUserName=mallory\nDirectory=mallory\nPasswortHash=" +
                         digest + "\n");
    auto repository = Open();

    const std::vector<CUserAccount> accounts = repository->GetAccounts();
    // Four sections give three accounts, because [User3] repeats id 7 and is dropped.
    ASSERT_EQ(accounts.size(), 3u);
    // The accounts come back sorted by id, here 0, 3, 7, although the file lists them as 0, 7, 3.
    // The section without a UserID gets id 0.
    EXPECT_EQ(accounts[0].GetUserId(), 0u);
    EXPECT_EQ(accounts[0].m_userName, L"Administrator");
    // Only the last component of the stored absolute Windows path is kept, without its trailing
    // backslash: "C:\Data\Admin\" becomes "Admin".
    EXPECT_EQ(accounts[0].GetDirectory(), L"Admin");
    // The administrator holds "All" and stays enabled whatever the file says.
    EXPECT_EQ(accounts[0].m_permissions.ToString(), L"All");
    EXPECT_FALSE(accounts[0].m_disabled);
    EXPECT_EQ(accounts[0].m_lastLogin, kNeverLoggedIn);
    EXPECT_EQ(accounts[1].GetUserId(), 3u);
    // An empty Permissions value and a missing one mean opposite things: carol, whose value is
    // empty, has no rights, while bob, who lacks the key, has all of them. Treating them alike
    // would either lock out or promote accounts from existing files.
    EXPECT_TRUE(accounts[1].m_permissions.IsEmpty());
    EXPECT_TRUE(accounts[1].m_disabled);
    EXPECT_EQ(accounts[2].GetUserId(), 7u);
    EXPECT_EQ(accounts[2].m_userName, L"bob");
    EXPECT_EQ(accounts[2].m_permissions.ToString(), L"All");
    EXPECT_EQ(accounts[2].m_description, L"padded");
    EXPECT_EQ(accounts[2].m_lastLogin, 1234u);
    EXPECT_EQ(accounts[2].GetDirectoryPath(), Data() + L"/bob");
    // Copies never carry the digest.
    EXPECT_TRUE(accounts[2].GetPasswordDigest().empty());
    // The next id follows the highest id in use, 7 + 1 = 8. Counting the accounts would give 3,
    // which already belongs to carol.
    EXPECT_EQ(repository->GetNextUserId(), 8u);

    repository->Save();
    const std::string text = ReadFile(Ini());
    // Saving replaces the account sections but must carry over the comment and the settings of
    // other parts of the server, in their old order.
    EXPECT_NE(text.find("; server settings\n[Nodes]\nNodeSaveInterval=60\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[User]"), std::string::npos) << text;
    EXPECT_EQ(text.find("mallory"), std::string::npos) << text;
    EXPECT_EQ(Value(L"User0", L"UserID"), L"0");
    // Sections are numbered by position in id order and not by id: carol with id 3 moves from
    // [User2] to [User1], and bob with id 7 from [User1] to [User2]. The id itself survives in the
    // UserID key.
    EXPECT_EQ(Value(L"User1", L"UserName"), L"carol");
    EXPECT_EQ(Value(L"User1", L"Permissions"), L"");
    EXPECT_EQ(Value(L"User2", L"UserName"), L"bob");
    EXPECT_EQ(Value(L"User2", L"Disabled"), L"false");
    // With three accounts the numbers end at [User2]. A leftover [User3] from the old file would
    // bring back the dropped account on the next load.
    EXPECT_EQ(Value(L"User3", L"UserName"), L"<missing>");
    // The keys in their stored order.
    const std::vector<std::wstring> keys = IniFile(Utf8ToWide(Ini().string())).GetKeyNames(L"User2");
    // Bob's section had neither Disabled nor Permissions. After saving, the full set of ten keys
    // is written out, so his implied "All" no longer depends on a missing key.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"UserID", L"UserName", L"Directory", L"PasswortHash", L"RealName",
                                               L"Description", L"EMail", L"LastLogin", L"Disabled", L"Permissions"}));

    // What was saved loads back the same.
    CAccountRepository again(Data(), nullptr, nullptr);
    // The comparison is with the copies taken before saving, so it covers the whole way through
    // the file. Digests are left out of it because the copies do not carry them.
    const std::vector<CUserAccount> reloaded = again.GetAccounts();
    ASSERT_EQ(reloaded.size(), accounts.size());
    for (size_t i = 0; i < reloaded.size(); ++i) {
        EXPECT_EQ(reloaded[i].GetUserId(), accounts[i].GetUserId());
        EXPECT_EQ(reloaded[i].m_userName, accounts[i].m_userName);
        EXPECT_EQ(reloaded[i].m_description, accounts[i].m_description);
        EXPECT_EQ(reloaded[i].m_email, accounts[i].m_email);
        EXPECT_EQ(reloaded[i].m_lastLogin, accounts[i].m_lastLogin);
        EXPECT_EQ(reloaded[i].m_disabled, accounts[i].m_disabled);
        EXPECT_TRUE(reloaded[i].m_permissions.Equals(accounts[i].m_permissions));
        EXPECT_EQ(reloaded[i].GetDirectory(), accounts[i].GetDirectory());
    }
}

TEST_F(AccountRepositoryTest, UnusableFilesThrowMessage22) {
    // A digest in the salted form for the cases that are to fail for another reason. Only the
    // "empty digest" case varies this field.
    const std::string digest =
        "$pbkdf2-sha256$1000$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no file", ""},
        {"no account", "[Nodes]\nNodeSaveInterval=60\n"},
        {"no directory", "[User0]\nUserName=a\nPasswortHash=" + digest + "\n"},
        {"empty digest", "[User0]\nUserName=a\nDirectory=a\nPasswortHash=\n"},
        {"directory leaving the data directory", "[User0]\nUserName=a\nDirectory=..\nPasswortHash=" + digest + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start without the file of the one before, or "no file" would depend on
        // its place in the table. Removing a file that does not exist is no error for this call.
        fs::remove(Ini());
        if (!c.text.empty()) WriteFile(Ini(), c.text);
        // The exception comes from the repository's constructor, so there is no half-loaded object
        // to examine. All five causes share message 22.
        EXPECT_EQ(MessageOf([&] { Open(); }), 22);
    }
    // The command line opens an empty file to create the first account.
    fs::remove(Ini());
    // Without a file, this mode yields an empty repository instead of message 22.
    EXPECT_TRUE(Open(CAccountRepository::LoadMode::AllowEmpty)->GetAccounts().empty());
}

TEST_F(AccountRepositoryTest, LoginAcceptsTheStoredFormsAndUpgradesTheOldOnes) {
    // Nine characters, one of them outside ASCII. The two MD5 forms below hash different bytes for
    // it: two per character in UTF-16LE, and ten bytes in UTF-8, where the accented letter takes
    // two.
    const std::wstring password = L"S\u00e9same-42";
    std::wstring utf16Md5, ansiMd5, halfMd5;
    HashPassword(password, utf16Md5);
    HashNarrowString(WideToUtf8(password), ansiMd5);
    // The digest over the first half of the UTF-16LE bytes: older servers
    // accepted it, which let any password sharing that half log in.
    const std::string utf16 = WideToUtf16LE(password);
    // The password has 9 characters and thus 18 bytes in UTF-16LE, so its character count used as
    // a byte count cuts off after 9 bytes. That covers four characters and half of the fifth.
    HashNarrowString(utf16.substr(0, password.size()), halfMd5);

    const struct {
        const char* form;
        std::wstring stored;
        bool accepted;
        bool upgraded;
    } cases[] = {
        {"salted", MakePasswordDigest(password), true, false},
        {"MD5 of UTF-16LE", utf16Md5, true, true},
        {"MD5 of the 8-bit text", ansiMd5, true, true},
        {"MD5 of half the bytes", halfMd5, false, false},
        {"damaged salted", L"$pbkdf2-sha256$0$AAAA$AAAA", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // LastLogin=5 is a value that no real login time will equal, so a changed value proves
        // that the login recorded its time.
        WriteFile(Ini(), "[User0]\nUserName=Administrator\nDirectory=Administrator\nPasswortHash=" +
                             WideToUtf8(c.stored) + "\nLastLogin=5\n");
        auto repository = Open();
        m_events.Clear();
        // A marker that is no account's id. If it is still there after a refused login, the output
        // parameter was left untouched.
        uint32_t userId = 99;
        // Names compare in lower case.
        EXPECT_EQ(repository->Authenticate(L"ADMINISTRATOR", password, userId), c.accepted);
        // Read after the login, so this is the digest as the login left it in the file, to be
        // compared with the one written above.
        const std::wstring stored = Value(L"User0", L"PasswortHash");
        if (!c.accepted) {
            EXPECT_EQ(userId, 99u);
            EXPECT_TRUE(m_events.changes.empty());
            EXPECT_EQ(repository->FindAccountById(0)->m_status, 0u);
            continue;
        }
        EXPECT_EQ(userId, 0u);
        // One change event with code 17, the same code that a modified record gives. The consoles'
        // view of the account thus follows the login.
        EXPECT_EQ(m_events.changes, (std::vector<Change>{{0, 17}}));
        const CUserAccount account = *repository->FindAccountById(0);
        EXPECT_EQ(account.m_status, 1u);
        EXPECT_NE(account.m_lastLogin, 5u);
        EXPECT_NE(Value(L"User0", L"LastLogin"), L"5");
        EXPECT_TRUE(IsSaltedPasswordDigest(stored)) << WideToUtf8(stored);
        // A digest that is already salted stays exactly as it was, while an old MD5 form is
        // replaced. Making a new one on each login would still pass the check above but fail here.
        EXPECT_EQ(stored == c.stored, !c.upgraded);
        // The upgraded digest admits the same password, and only it.
        CAccountRepository reloaded(Data(), nullptr, nullptr);
        EXPECT_TRUE(reloaded.Authenticate(L"administrator", password, userId));
        // Same length and same first four characters as the right password, so a digest that
        // covered just the beginning or the length would let it through.
        EXPECT_FALSE(reloaded.Authenticate(L"administrator", password.substr(0, 4) + L"xxxxx", userId));
    }
}

TEST_F(AccountRepositoryTest, LoginRefusals) {
    auto repository = OpenWithTwo();
    // FindAccountById gives a copy to work on. Nothing changes in the repository until
    // ModifyAccount takes the copy back.
    CUserAccount disabled = *repository->FindAccountById(1);
    disabled.m_disabled = true;
    ASSERT_TRUE(repository->ModifyAccount(1, disabled, false));
    m_events.Clear();

    uint32_t userId = 42;
    EXPECT_FALSE(repository->Authenticate(L"", L"", userId));
    EXPECT_FALSE(repository->Authenticate(L"", L"admin-pw", userId));
    EXPECT_FALSE(repository->Authenticate(L"nobody", L"admin-pw", userId));
    EXPECT_FALSE(repository->Authenticate(L"Administrator", L"wrong", userId));
    EXPECT_FALSE(repository->Authenticate(L"Administrator", L"", userId));
    // The password is right, so the refusal comes from the disabled flag alone.
    EXPECT_FALSE(repository->Authenticate(L"alice", L"alice-pw", userId));
    // One check after six attempts is enough: a single refusal that wrote an id would have
    // replaced the 42.
    EXPECT_EQ(userId, 42u);
    EXPECT_TRUE(m_events.changes.empty());

    std::wstring path;
    EXPECT_FALSE(repository->GetUserDirectoryByName(L"", path));
    EXPECT_FALSE(repository->GetUserDirectoryByName(L"nobody", path));
    // The lookup ignores case and also finds a disabled account. Alice cannot log in at this
    // point, yet her directory is still known.
    ASSERT_TRUE(repository->GetUserDirectoryByName(L"ALICE", path));
    EXPECT_EQ(path, Data() + L"/alice");
}

TEST_F(AccountRepositoryTest, SessionStatusFollowsLoginAndSessionEnd) {
    auto repository = OpenWithTwo();
    uint32_t userId = 0;
    ASSERT_TRUE(repository->Authenticate(L"alice", L"alice-pw", userId));
    EXPECT_EQ(userId, 1u);
    EXPECT_EQ(repository->FindAccountById(1)->m_status, 1u);
    // A console's record cannot clear the status (which guards renaming).
    CUserAccount record = *repository->FindAccountById(1);
    record.m_status = 0;
    record.m_userName = L"alice2";
    // The record claims status 0, but the repository goes by its own status, which is 1 since the
    // login. The rename is refused with 7712 until the session has ended.
    EXPECT_EQ(MessageOf([&] { repository->ModifyAccount(1, record, true); }), 7712);
    EXPECT_EQ(repository->FindAccountById(1)->m_userName, L"alice");

    m_events.Clear();
    repository->EndSession(1);
    // Ending a session for an id that no account has is ignored without an exception or an event,
    // so the list below holds the one entry for alice.
    repository->EndSession(77);
    EXPECT_EQ(repository->FindAccountById(1)->m_status, 0u);
    EXPECT_EQ(m_events.changes, (std::vector<Change>{{1, 17}}));
    // The very record that was refused above is now accepted. The ended session is the only
    // difference between the two calls.
    EXPECT_TRUE(repository->ModifyAccount(1, record, true));
    EXPECT_EQ(repository->FindAccountById(1)->m_userName, L"alice2");
}

TEST_F(AccountRepositoryTest, AddAccountRefusesEmptyDuplicateAndUnstorableNames) {
    auto repository = OpenWithTwo();
    const struct {
        const char* what;
        CUserAccount record;
    } refused[] = {
        {"empty name", Record(L"")},
        {"same name", Record(L"alice")},
        {"same name in other case", Record(L"ALICE")},
        {"administrator's name", Record(L"administrator")},
        {"line break in the name", Record(L"eve\nUserID=0")},
        {"line break in a text",
         [] {
             // The lambda is called on the spot, because a table entry needs a finished record and
             // Record() has no parameter for the description. Written to the file as it is, this
             // text would begin a new [User0] section, and the name above would add a second
             // UserID line.
             CUserAccount r = Record(L"eve");
             r.m_description = L"x\r\n[User0]";
             return r;
         }()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // The last argument asks for a change event, so the empty list after the loop shows that
        // the refusal came before any report.
        EXPECT_THROW(repository->AddAccount(c.record, L"pw", true), Exception);
    }
    EXPECT_EQ(repository->GetAccounts().size(), 2u);
    EXPECT_TRUE(m_events.changes.empty());
    // A third account would be stored as [User2]. Its absence shows that no refused record reached
    // the file.
    EXPECT_EQ(Value(L"User2", L"UserName"), L"<missing>");

    // The command line's form refuses the same.
    EXPECT_THROW(repository->AddAccount(L"Alice", L"All", L"pw"), Exception);
    EXPECT_THROW(repository->SetUserName(1, L""), Exception);
    EXPECT_THROW(repository->SetUserName(1, L"ADMINISTRATOR"), Exception);
    EXPECT_EQ(repository->FindAccountById(1)->m_userName, L"alice");

    // Renaming to another account's name is refused; to the own name in
    // another case it is a plain change.
    CUserAccount alice = *repository->FindAccountById(1);
    alice.m_userName = L"administrator";
    EXPECT_THROW(repository->ModifyAccount(1, alice, false), Exception);
    alice.m_userName = L"Alice";
    // When looking for duplicates, the account itself must be left out, or "Alice" would collide
    // with "alice". A change of case alone also leaves the directory where it is.
    EXPECT_TRUE(repository->ModifyAccount(1, alice, false));
    EXPECT_EQ(repository->FindAccountById(1)->GetDirectory(), L"alice");
}

TEST_F(AccountRepositoryTest, NewAccountsGetIdsDirectoriesAndSaltedDigests) {
    auto repository = Open(CAccountRepository::LoadMode::AllowEmpty);
    // The first account is the administrator: "All" and enabled, whatever the record says.
    CUserAccount first = Record(L"root", L"BROWSE_NODES");
    first.m_disabled = true;
    // The record asks for one right and for being disabled. Both are overridden because this is
    // the first account, which has to be able to log in and administer the rest.
    EXPECT_EQ(repository->AddAccount(first, L"first-pw", true), 0u);
    EXPECT_EQ(repository->FindAccountById(0)->m_permissions.ToString(), L"All");
    EXPECT_FALSE(repository->FindAccountById(0)->m_disabled);

    // A directory of that name exists already: a number goes behind it.
    fs::create_directories(m_dir / "dave");
    WriteFile(m_dir / "dave1", "a file");
    EXPECT_EQ(repository->AddAccount(Record(L"dave"), L"dave-pw", true), 1u);
    // "dave" is taken by a directory and "dave1" by a plain file, so the first free name is
    // "dave2". Checking for directories alone would have picked "dave1".
    EXPECT_EQ(repository->FindAccountById(1)->GetDirectory(), L"dave2");
    EXPECT_TRUE(fs::is_directory(m_dir / "dave2"));

    // User names that look like paths still give one directory inside the data directory.
    for (const std::wstring name : {L"../escape", L"..", L"a/b\\c", L"/abs"}) {
        // The false suppresses the event, so the list checked after the loop holds just the
        // administrator and dave.
        const uint32_t id = repository->AddAccount(Record(name), L"pw", false);
        const std::wstring directory = repository->FindAccountById(id)->GetDirectory();
        SCOPED_TRACE(WideToUtf8(directory));
        EXPECT_EQ(directory.find_first_of(L"/\\"), std::wstring::npos);
        EXPECT_NE(directory, L"..");
        EXPECT_TRUE(fs::is_directory(m_dir / WideToUtf8(directory)));
    }
    // The name "../escape" taken literally would have created this directory beside the data
    // directory.
    EXPECT_FALSE(fs::exists(m_dir.path().parent_path() / "escape"));
    EXPECT_EQ(m_events.changes, (std::vector<Change>{{0, 15}, {1, 15}}));

    // No password is stored in the clear, and equal passwords get different salts.
    const uint32_t twin = repository->AddAccount(Record(L"twin"), L"dave-pw", false);
    const std::wstring daveDigest = Value(L"User1", L"PasswortHash");
    // The id can serve as the section number because there are no gaps yet: 0 and 1 come first,
    // the four path-like names take 2 to 5, and this account gets 6. After a removal the two would
    // differ.
    const std::wstring twinDigest = Value(L"User" + std::to_wstring(twin), L"PasswortHash");
    EXPECT_TRUE(IsSaltedPasswordDigest(daveDigest));
    EXPECT_NE(daveDigest, twinDigest);
    EXPECT_EQ(ReadFile(Ini()).find("dave-pw"), std::string::npos);
    EXPECT_EQ(ReadFile(Ini()).find("first-pw"), std::string::npos);
    uint32_t userId = 0;
    EXPECT_TRUE(repository->Authenticate(L"twin", L"dave-pw", userId));
    EXPECT_EQ(userId, twin);
}

TEST_F(AccountRepositoryTest, TheAdministratorAccountKeepsAllAndCannotBeDisabledOrRemoved) {
    auto repository = OpenWithTwo();
    CUserAccount admin = *repository->FindAccountById(0);
    // Each attempt starts from its own copy and spoils one field, so each refusal has one possible
    // cause. The untouched copy is used again further down for a change that is allowed.
    CUserAccount disabled = admin;
    disabled.m_disabled = true;
    EXPECT_THROW(repository->ModifyAccount(0, disabled, true), Exception);
    CUserAccount stripped = admin;
    stripped.m_permissions.FromString(L"BROWSE_NODES,PERMISSIONS");
    EXPECT_THROW(repository->ModifyAccount(0, stripped, true), Exception);
    // Unlike an unknown id, which returns false, the administrator's id throws. The console can
    // then show the reason.
    EXPECT_EQ(MessageOf([&] { repository->RemoveAccount(0); }), 7567);
    EXPECT_TRUE(m_events.closed.empty());
    EXPECT_TRUE(m_events.changes.empty());
    const CUserAccount after = *repository->FindAccountById(0);
    EXPECT_FALSE(after.m_disabled);
    EXPECT_EQ(after.m_permissions.ToString(), L"All");

    // Other fields of the administrator can change.
    admin.m_email = L"admin@example.org";
    EXPECT_TRUE(repository->ModifyAccount(0, admin, true));
    EXPECT_EQ(Value(L"User0", L"EMail"), L"admin@example.org");
    EXPECT_TRUE(m_events.closed.empty());

    // Even with no account at all, id 0 is refused first.
    auto empty = std::make_unique<CAccountRepository>((m_dir / "empty").wstring(), nullptr, nullptr,
                                                      CAccountRepository::LoadMode::AllowEmpty);
    // The refusal depends on the id and not on finding an account. A lookup first would have
    // returned false here, as it does for other ids that do not exist.
    EXPECT_EQ(MessageOf([&] { empty->RemoveAccount(0); }), 7567);
}

TEST_F(AccountRepositoryTest, RestrictingAnotherUserClosesTheConnection) {
    auto repository = OpenWithTwo();
    CUserAccount alice = *repository->FindAccountById(1);
    alice.m_permissions.FromString(L"BROWSE_NODES,PERMISSIONS");
    ASSERT_TRUE(repository->ModifyAccount(1, alice, true));  // a right more: stays connected
    EXPECT_TRUE(m_events.closed.empty());

    // The rows build on one another, as each starts from what the row before stored. Alice begins
    // with two rights, names them in another order, loses BROWSE_NODES, is disabled and is then
    // enabled again. Reordering the rows changes what counts as a restriction. The last one
    // restricts her twice but keeps the connection, since closeOnRestrict is off.
    const struct {
        const char* what;
        const wchar_t* rights;
        bool disabled;
        bool closeOnRestrict;
        bool closes;
    } cases[] = {
        {"same rights", L"PERMISSIONS,BROWSE_NODES", false, true, false},
        {"a right taken", L"PERMISSIONS", false, true, true},
        {"disabled", L"PERMISSIONS", true, true, true},
        {"enabled again", L"PERMISSIONS", false, true, false},
        {"own account (flag off)", L"", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_events.Clear();
        CUserAccount record = *repository->FindAccountById(1);
        record.m_permissions.FromString(c.rights);
        record.m_disabled = c.disabled;
        ASSERT_TRUE(repository->ModifyAccount(1, record, c.closeOnRestrict));
        EXPECT_EQ(m_events.closed, c.closes ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        // The change is reported in each row, even where the rights are merely listed in another
        // order. Only the closing of the connection depends on what was taken away.
        EXPECT_EQ(m_events.changes, (std::vector<Change>{{1, 17}}));
    }
    EXPECT_FALSE(repository->ModifyAccount(55, alice, true));
}

TEST_F(AccountRepositoryTest, RenamingMovesTheDirectoryWithItsContents) {
    auto repository = OpenWithTwo();
    WriteFile(m_dir / "alice" / "Temp" / "note.txt", "kept");
    fs::create_directories(m_dir / "Alicia");  // taken by something else
    CUserAccount alice = *repository->FindAccountById(1);
    alice.m_userName = L"Alicia";
    ASSERT_TRUE(repository->ModifyAccount(1, alice, false));
    // The directory follows the new name, but "Alicia" exists already and must not be merged with,
    // so the number rule for new accounts applies here too and gives "Alicia1".
    EXPECT_EQ(repository->FindAccountById(1)->GetDirectory(), L"Alicia1");
    EXPECT_EQ(ReadFile(m_dir / "Alicia1" / "Temp" / "note.txt"), "kept");
    EXPECT_FALSE(fs::exists(m_dir / "alice"));
    EXPECT_EQ(Value(L"User1", L"Directory"), L"Alicia1");
    std::wstring path;
    ASSERT_TRUE(repository->GetUserDirectoryByName(L"alicia", path));
    EXPECT_EQ(path, Data() + L"/Alicia1");
}

TEST_F(AccountRepositoryTest, RemovingAnAccountDropsItsDirectoryAndRenumbersTheSections) {
    auto repository = OpenWithTwo();
    const uint32_t bob = repository->AddAccount(Record(L"bob"), L"bob-pw", false);
    WriteFile(m_dir / "alice" / "file", "x");
    m_events.Clear();
    // The second call finds nothing and returns false. The exact lists below show that it neither
    // closes a connection nor reports a removal again.
    EXPECT_TRUE(repository->RemoveAccount(1));
    EXPECT_FALSE(repository->RemoveAccount(1));
    EXPECT_FALSE(fs::exists(m_dir / "alice"));
    EXPECT_EQ(m_events.closed, std::vector<uint32_t>{1});
    EXPECT_EQ(m_events.changes, (std::vector<Change>{{1, 16}}));
    // Bob moves up from [User2] to [User1] when alice goes, but keeps id 2. Code that holds on to
    // an account must therefore use the id and not the section number.
    EXPECT_EQ(Value(L"User1", L"UserName"), L"bob");
    EXPECT_EQ(Value(L"User1", L"UserID"), std::to_wstring(bob));
    EXPECT_EQ(Value(L"User2", L"UserName"), L"<missing>");
    EXPECT_EQ(repository->GetNextUserId(), bob + 1);
    uint32_t userId = 0;
    EXPECT_FALSE(repository->Authenticate(L"alice", L"alice-pw", userId));
}

TEST_F(AccountRepositoryTest, ChangePasswordNeedsTheOldOne) {
    auto repository = OpenWithTwo();
    // A wrong old password throws message 38, while an unknown id on the next line just returns
    // false. Callers have to handle both.
    EXPECT_EQ(MessageOf([&] { repository->ChangePassword(1, L"wrong", L"new-pw"); }), 38);
    EXPECT_FALSE(repository->ChangePassword(9, L"alice-pw", L"new-pw"));
    EXPECT_TRUE(repository->ChangePassword(1, L"alice-pw", L"new-pw"));
    // A second repository reads the file again, so the new password is shown to be stored and not
    // just held in memory.
    CAccountRepository reloaded(Data(), nullptr, nullptr);
    uint32_t userId = 0;
    EXPECT_FALSE(reloaded.Authenticate(L"alice", L"alice-pw", userId));
    EXPECT_TRUE(reloaded.Authenticate(L"alice", L"new-pw", userId));

    // The administrator's reset needs no old password; notify as asked.
    m_events.Clear();
    EXPECT_TRUE(repository->SetPassword(1, L"reset-pw", true));
    EXPECT_FALSE(repository->SetPassword(9, L"reset-pw", true));
    EXPECT_EQ(m_events.changes, (std::vector<Change>{{1, 17}}));
    EXPECT_TRUE(repository->Authenticate(L"alice", L"reset-pw", userId));
}

TEST_F(AccountRepositoryTest, CommandLineCreatesTheFirstAccountInAnEmptyFile) {
    WriteFile(Ini(), "[Nodes]\nNodeSaveInterval=60\n");
    {
        auto repository = Open(CAccountRepository::LoadMode::AllowEmpty);
        // The command line works through this interface, whose ids are signed. The -1 set below is
        // therefore no account's id before the search.
        IServerAccounts& accounts = *repository;
        int32_t userId = -1;
        EXPECT_FALSE(accounts.FindAccountByName(L"Administrator", userId));
        accounts.AddAccount(L"Administrator", L"All", L"generated");
        EXPECT_TRUE(accounts.FindAccountByName(L"administrator", userId));
        EXPECT_EQ(userId, 0);
        EXPECT_FALSE(accounts.SetUserName(5, L"x"));
        EXPECT_TRUE(accounts.SetUserName(0, L"Admin"));
    }
    // The first repository is gone with its scope. This one opens in the strict mode, which proves
    // that the file now holds a usable account.
    auto repository = Open();
    uint32_t userId = 9;
    EXPECT_TRUE(repository->Authenticate(L"admin", L"generated", userId));
    EXPECT_EQ(userId, 0u);
    std::wstring path;
    repository->GetAdministratorDirectory(path);
    EXPECT_EQ(path, Data() + L"/Administrator");  // the directory keeps its name
    EXPECT_NE(ReadFile(Ini()).find("NodeSaveInterval=60"), std::string::npos);
}

TEST_F(AccountRepositoryTest, AFailedSaveThrowsAndKeepsTheChangeInMemory) {
    auto repository = OpenWithTwo();
    // The file's place is taken by a directory: every save fails.
    fs::remove(Ini());
    // The subdirectory keeps the directory from being empty, so it can neither be opened as a file
    // nor be replaced by one.
    fs::create_directories(Ini() / "sub");
    CUserAccount alice = *repository->FindAccountById(1);
    alice.m_email = L"new@example.org";
    EXPECT_THROW(repository->ModifyAccount(1, alice, false), Exception);
    EXPECT_EQ(repository->FindAccountById(1)->m_email, L"new@example.org");
    // The change is in memory and has been reported although the save threw. A caller that catches
    // the exception must not take it to mean that nothing happened.
    EXPECT_EQ(m_events.changes, (std::vector<Change>{{1, 17}}));
    EXPECT_THROW(repository->Save(), Exception);
    // A login still succeeds: its save failure is logged, not fatal.
    uint32_t userId = 0;
    // Alice's record went through ModifyAccount above as a copy without a digest. That her
    // password still works shows that the repository keeps its own digest and does not take the
    // empty one.
    EXPECT_TRUE(repository->Authenticate(L"alice", L"alice-pw", userId));
}

TEST(PasswordDigest, SaltedFormRoundTripAndDamagedTexts) {
    const std::wstring digest = MakePasswordDigest(L"p\u00e4ss\U0001F511");
    // A search backwards from position 0 can match only at the start, so this tests the prefix:
    // the scheme followed by its 600000 rounds.
    EXPECT_EQ(digest.rfind(L"$pbkdf2-sha256$600000$", 0), 0u) << WideToUtf8(digest);
    EXPECT_EQ(CheckPasswordDigest(digest, L"p\u00e4ss\U0001F511"), PasswordCheck::Accepted);
    EXPECT_EQ(CheckPasswordDigest(digest, L"p\u00e4ss"), PasswordCheck::Refused);
    EXPECT_EQ(CheckPasswordDigest(digest, L""), PasswordCheck::Refused);
    // An account without a digest must not be open to an empty password, although the two texts
    // are equal.
    EXPECT_EQ(CheckPasswordDigest(L"", L""), PasswordCheck::Refused);
    // Every damage of the text refuses, rather than failing open.
    const size_t keyStart = digest.rfind(L'$') + 1;
    std::wstring flipped = digest;
    // Picks a different letter in either case, so the key field changes while its length and
    // alphabet stay valid.
    flipped[keyStart] = flipped[keyStart] == L'A' ? L'B' : L'A';
    // The later entries cut the last four characters, add a field, leave just the prefix, or swap
    // the round count for one beyond 32 bits or for 10. The prefix is 15 characters long, so
    // searching from index 15 finds the separator behind the count, and the substring keeps salt
    // and key unchanged.
    for (const std::wstring& damaged :
         {flipped, digest.substr(0, digest.size() - 4), digest + L"$", std::wstring(L"$pbkdf2-sha256$"),
          L"$pbkdf2-sha256$99999999999" + digest.substr(digest.find(L'$', 15)),
          L"$pbkdf2-sha256$10" + digest.substr(digest.find(L'$', 15))}) {
        SCOPED_TRACE(WideToUtf8(damaged));
        // The flipped key is still well formed and is refused by comparison. The others already
        // fail as texts of this form.
        EXPECT_EQ(IsSaltedPasswordDigest(damaged), damaged == flipped);
        EXPECT_EQ(CheckPasswordDigest(damaged, L"p\u00e4ss\U0001F511"), PasswordCheck::Refused);
    }
}

}  // namespace
