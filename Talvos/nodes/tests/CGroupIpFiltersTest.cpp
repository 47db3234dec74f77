#include "nodes/CGroupIpFilters.h"

#include "NodeTestSupport.h"

#include "corlibw/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace {

using nodetest::ReadFile;
using nodetest::TempDir;

class CGroupIpFiltersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    CGroupIpFilters::GroupNameLookup Names() {
        return [this](uint32_t id, std::wstring& name) {
            auto it = names.find(id);
            if (it == names.end()) return false;
            name = it->second;
            return true;
        };
    }

    TempDir dir;
    std::wstring path = dir.wfile("IpFilter.ini");
    std::map<uint32_t, std::wstring> names{{3, L"Berlin"}, {7, L"Hamburg"}};
};

TEST_F(CGroupIpFiltersTest, FiltersAreWrittenNumberedWithoutGapsAndReadBack) {
    {
        CGroupIpFilters filters(path, Names());
        filters.SetFilterString(7, L"10.0.7.1,,10.0.7.10-20");
        filters.SetFilterString(3, L"10.0.3.1");
        EXPECT_EQ(filters.GetFilterString(7), L"10.0.7.1,10.0.7.10-20");
    }
    IniFile file(path);
    EXPECT_EQ(file.GetString(L"IpFilters", L"GroupId0"), L"3");
    EXPECT_EQ(file.GetString(L"IpFilters", L"Filter0"), L"10.0.3.1");
    EXPECT_EQ(file.GetString(L"IpFilters", L"GroupId1"), L"7");
    EXPECT_EQ(file.GetString(L"IpFilters", L"Filter1"), L"10.0.7.1");
    EXPECT_EQ(file.GetString(L"IpFilters", L"GroupId2"), L"7");
    EXPECT_EQ(file.GetString(L"IpFilters", L"Filter2"), L"10.0.7.10-20");
    EXPECT_FALSE(file.HasKey(L"IpFilters", L"GroupId3"));

    CGroupIpFilters again(path, Names());
    EXPECT_EQ(again.GetFilterString(3), L"10.0.3.1");
    EXPECT_EQ(again.GetFilterString(7), L"10.0.7.1,10.0.7.10-20");
    EXPECT_EQ(again.GetFilterString(8), L"");
}

TEST_F(CGroupIpFiltersTest, TheLowestGroupIdWinsAMatch) {
    CGroupIpFilters filters(path, Names());
    filters.SetFilterString(7, L"10.0.0.1-100");
    filters.SetFilterString(3, L"10.1.0.1-100");
    uint32_t group = 0;
    EXPECT_TRUE(filters.FindGroupForAddress(L"10.0.0.50", group));
    EXPECT_EQ(group, 7u);
    EXPECT_TRUE(filters.FindGroupForAddress(L"10.1.0.50", group));
    EXPECT_EQ(group, 3u);
    EXPECT_FALSE(filters.FindGroupForAddress(L"10.2.0.50", group));

    // Written by hand: two groups whose filters both match one address.
    IniFile file(path);
    file.WriteString(L"IpFilters", L"GroupId2", L"1");
    file.WriteString(L"IpFilters", L"Filter2", L"10.0.0.50");
    file.Save(path);
    CGroupIpFilters reread(path, Names());
    EXPECT_TRUE(reread.FindGroupForAddress(L"10.0.0.50", group));
    EXPECT_EQ(group, 1u);
}

TEST_F(CGroupIpFiltersTest, RefusedSetsChangeNeitherTheFiltersNorTheFile) {
    CGroupIpFilters filters(path, Names());
    filters.SetFilterString(3, L"10.0.0.1-50");
    const std::string before = ReadFile(dir / "IpFilter.ini");

    struct Row {
        uint32_t group;
        const wchar_t* text;
        long message;
        std::wstring detail;
    };
    const Row rows[] = {
        {7, L"10.0.1.1,10.0.0.256", 7708, L"%1=\"10.0.0.256\""},
        {7, L"10.0.0.20", 7706, L"%1=\"10.0.0.20\",%2=\"10.0.0.1-50\",%3=\"Berlin\""},
        {7, L"10.0.2.1-10,10.0.2.5", 7707, L"%1=\"10.0.2.1-10\",%2=\"10.0.2.5\""},
        {7, L"10.0.2.1,10.0.2.1", 7707, L"%1=\"10.0.2.1\",%2=\"10.0.2.1\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            filters.SetFilterString(row.group, row.text);
            ADD_FAILURE() << "accepted";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(nodetest::MessageIdOf(e), row.message);
            EXPECT_NE(std::wstring(e.twhat()).find(row.detail), std::wstring::npos) << e.what();
        }
        EXPECT_EQ(filters.GetFilterString(7), L"");
        EXPECT_EQ(filters.GetFilterString(3), L"10.0.0.1-50");
        EXPECT_EQ(ReadFile(dir / "IpFilter.ini"), before);
    }
    // The group's own old filters are no obstacle to its new ones.
    filters.SetFilterString(3, L"10.0.0.1-60");
    EXPECT_EQ(filters.GetFilterString(3), L"10.0.0.1-60");
}

TEST_F(CGroupIpFiltersTest, AnEmptyTextRemovesTheGroupsFiltersAndOtherSectionsStay) {
    IniFile file;
    file.WriteString(L"Other", L"Key", L"kept");
    file.Save(path);
    CGroupIpFilters filters(path, Names());
    filters.SetFilterString(3, L"10.0.0.1");
    filters.SetFilterString(7, L"10.0.0.2");
    filters.SetFilterString(3, L"");
    EXPECT_EQ(filters.GetFilterString(3), L"");
    IniFile written(path);
    EXPECT_EQ(written.GetString(L"Other", L"Key"), L"kept");
    EXPECT_EQ(written.GetString(L"IpFilters", L"GroupId0"), L"7");
    EXPECT_FALSE(written.HasKey(L"IpFilters", L"GroupId1"));
}

TEST_F(CGroupIpFiltersTest, ReadingStopsAtTheFirstMissingNumberAndSkipsInvalidFilters) {
    IniFile file;
    file.WriteString(L"IpFilters", L"GroupId0", L"3");
    file.WriteString(L"IpFilters", L"Filter0", L"10.0.0.1");
    file.WriteString(L"IpFilters", L"GroupId1", L"4");
    file.WriteString(L"IpFilters", L"Filter1", L"10.0.0.999");
    file.WriteString(L"IpFilters", L"GroupId2", L"5");
    file.WriteString(L"IpFilters", L"Filter2", L"10.0.0.2");
    file.WriteString(L"IpFilters", L"GroupId4", L"6");
    file.WriteString(L"IpFilters", L"Filter4", L"10.0.0.3");
    file.Save(path);
    CGroupIpFilters filters(path, Names());
    EXPECT_EQ(filters.GetFilterString(3), L"10.0.0.1");
    EXPECT_EQ(filters.GetFilterString(4), L"");
    EXPECT_EQ(filters.GetFilterString(5), L"10.0.0.2");
    EXPECT_EQ(filters.GetFilterString(6), L"");
}

TEST_F(CGroupIpFiltersTest, TheOtherGroupsNameIsLookedUpOutsideTheFiltersLock) {
    // The lookup takes the node tree's lock in the server; another thread
    // must be able to use the filters meanwhile, or tree -> filters and
    // filters -> tree would deadlock.
    CGroupIpFilters* self = nullptr;
    bool otherThreadGotIn = false;
    std::thread other;
    CGroupIpFilters filters(path, [&](uint32_t, std::wstring& name) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        other = std::thread([self, done] {
            self->GetFilterString(3);
            done->set_value();
        });
        otherThreadGotIn = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        name = L"Berlin";
        return true;
    });
    self = &filters;
    filters.SetFilterString(3, L"10.0.0.1");
    EXPECT_THROW(filters.SetFilterString(7, L"10.0.0.1"), CKvLocalizedException);
    if (other.joinable()) other.join();
    EXPECT_TRUE(otherThreadGotIn);
}

TEST_F(CGroupIpFiltersTest, AMissingFileIsNoFilters) {
    CGroupIpFilters filters(path, Names());
    uint32_t group = 99;
    EXPECT_FALSE(filters.FindGroupForAddress(L"10.0.0.1", group));
    EXPECT_EQ(group, 99u);
}

}  // namespace
