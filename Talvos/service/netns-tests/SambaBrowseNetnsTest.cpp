// The Samba browser against a real browse master (testsupport/
// CTestBrowseMaster.h) inside the test's own network namespace
// (scripts/netns-run.sh). The browse list is asked for until it names the
// workgroup and the server (bounded waits).

#include "CTestBrowseMaster.h"
#include "KvNetns.h"

#include "service/CSambaNetworkBrowser.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* kWorkgroup = CTestBrowseMaster::kWorkgroup;
constexpr const char* kServer = CTestBrowseMaster::kServer;

// One browse master for all cases (its election takes a while).
class SambaBrowseMaster : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (KvInsideTestNamespace()) s_master = new CTestBrowseMaster();
    }

    static void TearDownTestSuite() {
        delete s_master;
        s_master = nullptr;
    }

    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_master && s_master->Ready()) << "no interface with a broadcast address could be made";
    }

    static std::string NmbdLog() { return s_master->NmbdLog(); }

    // Asks for the children until one of that remote name is among them, at
    // most for the given seconds (one try a second).
    bool WaitForChild(const NetResourceRecord& parent, const std::wstring& remoteName, int seconds,
                      NetResourceRecord& found) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::vector<NetResourceRecord> children;
            if (m_browser.EnumerateChildren(&parent, children)) {
                for (const NetResourceRecord& child : children) {
                    if (child.remoteName == remoteName) {
                        found = child;
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return false;
    }

    static inline CTestBrowseMaster* s_master = nullptr;
    CSambaNetworkBrowser m_browser{Utf8ToWide(KV_SMBBROWSE)};
};

TEST_F(SambaBrowseMaster, ListsItsWorkgroupAndServer) {
    const NetResourceRecord provider = CSambaNetworkBrowser::ProviderRecord();
    NetResourceRecord workgroup;
    ASSERT_TRUE(WaitForChild(provider, Utf8ToWide(kWorkgroup), 150, workgroup))
        << "the browse master never listed its workgroup; nmbd's log:\n"
        << NmbdLog();
    EXPECT_EQ(workgroup.displayType, NetResourceRecord::kDisplayDomain);
    EXPECT_EQ(workgroup.usage, NetResourceRecord::kUsageContainer);

    NetResourceRecord server;
    ASSERT_TRUE(WaitForChild(workgroup, L"\\\\" + Utf8ToWide(kServer), 90, server))
        << "the browse master never listed itself; nmbd's log:\n"
        << NmbdLog();
    EXPECT_EQ(server.displayType, NetResourceRecord::kDisplayServer);
    EXPECT_EQ(server.comment, Utf8ToWide(CTestBrowseMaster::kComment));

    NetResourceRecord resource;
    std::wstring error;
    ASSERT_EQ(m_browser.GetResourceInformation(Utf8ToWide(kWorkgroup), resource, error), INetworkBrowser::Lookup::Found)
        << WideToUtf8(error);
    EXPECT_EQ(resource.remoteName, Utf8ToWide(kWorkgroup));
    EXPECT_EQ(m_browser.GetResourceInformation(L"NOSUCHGROUP", resource, error), INetworkBrowser::Lookup::NotFound);
}

TEST_F(SambaBrowseMaster, AWorkgroupWithoutMasterListsNothing) {
    // Nobody is master of this workgroup: no list, nothing made up.
    NetResourceRecord other;
    other.displayType = NetResourceRecord::kDisplayDomain;
    other.usage = NetResourceRecord::kUsageContainer;
    other.remoteName = L"NOBODYHOME";
    std::vector<NetResourceRecord> children;
    m_browser.EnumerateChildren(&other, children);
    EXPECT_TRUE(children.empty());
}

}  // namespace
