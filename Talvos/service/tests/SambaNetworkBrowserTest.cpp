// The Samba browser's side that needs no network: which URL lists a parent's
// children, how the helper's lines become records, and what a browser without
// its helper answers. Its browse against a real browse master is tested in
// netns-tests/.

#include "service/CSambaNetworkBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Usage is fixed to container, so the cases below differ by display type and name and not by
// usage.
NetResourceRecord Parent(uint32_t displayType, const std::wstring& remoteName) {
    NetResourceRecord record;
    record.displayType = displayType;
    record.usage = NetResourceRecord::kUsageContainer;
    record.remoteName = remoteName;
    return record;
}

// A null parent asks for the top of the tree. The helper path does not exist, so success here
// means that the provider record is made without running the helper.
TEST(SambaNetworkBrowser, TheTopIsOneProviderOfTheWholeNetwork) {
    CSambaNetworkBrowser browser(L"/nonexistent/smbbrowse");
    std::vector<NetResourceRecord> top;
    ASSERT_TRUE(browser.EnumerateChildren(nullptr, top));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].displayType, NetResourceRecord::kDisplayNetwork);
    // The mask lets the provider carry further usage bits; the workgroups below must match the
    // container value exactly.
    EXPECT_EQ(top[0].usage & NetResourceRecord::kUsageContainer, NetResourceRecord::kUsageContainer);
    EXPECT_TRUE(top[0].remoteName.empty());
    EXPECT_EQ(top[0].comment, L"Windows Network");
}

TEST(SambaNetworkBrowser, BrowseUrlsEncodeTheWorkgroupName) {
    struct Case {
        uint32_t displayType;
        std::wstring remoteName;
        std::string url;
    };
    // In the mixed name "/" becomes %2F, "@" %40, "?" %3F, "=" %3D and the space %20, so the whole
    // text stays one host part.
    const std::vector<Case> cases = {
        {NetResourceRecord::kDisplayNetwork, L"", "smb://"},
        {NetResourceRecord::kDisplayDomain, L"CORP", "smb://CORP"},
        // Nothing in a name can reach another host, share or option.
        {NetResourceRecord::kDisplayDomain, L"A/B@evil?x=1 y", "smb://A%2FB%40evil%3Fx%3D1%20y"},
        {NetResourceRecord::kDisplayDomain, L"", ""},
        {NetResourceRecord::kDisplayServer, L"\\\\PC1", ""},
        {NetResourceRecord::kDisplayShare, L"\\\\PC1\\C$", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSambaNetworkBrowser::BrowseUrl(Parent(c.displayType, c.remoteName)), c.url)
            << std::string(c.remoteName.begin(), c.remoteName.end());
}

// A helper line is a type number, a name and a comment, parted by tabs. The parent's display type
// decides which number is kept: 1 below the network, 2 below a workgroup.
TEST(SambaNetworkBrowser, HelperLinesBecomeWorkgroupsOrServersWhereTheyBelong) {
    // Two of these seven lines survive, CORP and LAB. The others have the wrong type for this
    // level, an empty name, no fields or a type that is no number.
    const std::string workgroups = "1\tCORP\t\n"
                                   "1\tLAB\tthe lab\n"
                                   "2\tSTRAY\tserver where a workgroup belongs\n"
                                   "3\tSHARE\ta share\n"
                                   "1\t\tnameless\n"
                                   "garbage\n"
                                   "x\tBAD\t\n";
    const std::vector<NetResourceRecord> domains =
        CSambaNetworkBrowser::ParseHelperOutput(NetResourceRecord::kDisplayNetwork, workgroups);
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0].remoteName, L"CORP");
    EXPECT_EQ(domains[0].displayType, NetResourceRecord::kDisplayDomain);
    EXPECT_EQ(domains[0].usage, NetResourceRecord::kUsageContainer);
    EXPECT_EQ(domains[1].comment, L"the lab");

    const std::string servers = "2\tPC1\tfirst floor\n"
                                "1\tCORP\tworkgroup where a server belongs\n"
                                "2\tPC%09%0A2%25\tescaped %0D\n"
                                "2\tbr%C3%BCcke\t\n";
    const std::vector<NetResourceRecord> computers =
        CSambaNetworkBrowser::ParseHelperOutput(NetResourceRecord::kDisplayDomain, servers);
    ASSERT_EQ(computers.size(), 3u);
    EXPECT_EQ(computers[0].remoteName, L"\\\\PC1");
    EXPECT_EQ(computers[0].displayType, NetResourceRecord::kDisplayServer);
    EXPECT_EQ(computers[0].comment, L"first floor");
    // Escapes are decoded after the line is split. Decoding first would turn %09 and %0A into
    // separators and tear the name apart.
    EXPECT_EQ(computers[1].remoteName, L"\\\\PC\t\n2%");
    EXPECT_EQ(computers[1].comment, L"escaped \r");
    // %C3%BC is one character in two UTF-8 bytes, so the bytes must be joined before they are
    // widened.
    EXPECT_EQ(computers[2].remoteName, L"\\\\br\u00FCcke");

    // Below a computer nothing is mapped.
    EXPECT_TRUE(CSambaNetworkBrowser::ParseHelperOutput(NetResourceRecord::kDisplayServer, servers).empty());
}

TEST(SambaNetworkBrowser, WithoutItsHelperNothingIsListed) {
    CSambaNetworkBrowser browser(L"/nonexistent/smbbrowse");
    const NetResourceRecord provider = CSambaNetworkBrowser::ProviderRecord();
    std::vector<NetResourceRecord> children;
    EXPECT_FALSE(browser.EnumerateChildren(&provider, children));
    EXPECT_TRUE(children.empty());
    NetResourceRecord found;
    std::wstring error;
    // A helper that cannot run is a failed lookup with an error text, not a name that was not
    // found.
    EXPECT_EQ(browser.GetResourceInformation(L"CORP", found, error), INetworkBrowser::Lookup::Failed);
    EXPECT_FALSE(error.empty());
    const NetResourceRecord computer = Parent(NetResourceRecord::kDisplayServer, L"\\\\PC1");
    EXPECT_FALSE(browser.EnumerateChildren(&computer, children));
}

}  // namespace
