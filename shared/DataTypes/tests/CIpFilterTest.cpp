#include "DataTypes/CIpFilter.h"

#include <gtest/gtest.h>

namespace {

class CIpFilterTest : public ::testing::Test {};

TEST_F(CIpFilterTest, ValidAndInvalidTexts) {
    struct Row {
        const wchar_t* text;
        bool valid;
    };
    const Row rows[] = {
        {L"10.0.0.1", true},
        {L"192.168.1.10-20", true},
        {L"10-11.0-255.1.1", true},
        {L"010.0.0.1", true},
        {L"10..0.0.1", true},  // empty pieces are skipped
        {L"10.0.0.256", false},
        {L"10.0.0.0001", false},
        {L"10.0.0", false},
        {L"1.2.3.4.5", false},
        {L"192.168.1.20-10", false},
        {L"192.168.1.10-10", false},
        {L"192.168.1.10-20-30", false},
        {L"192.168.1.-20", false},
        {L"192.168.1.10-", false},
        {L"192.168.1.10-256", false},
        {L"a.b.c.d", false},
        {L"10.0.0.1 ", false},
        {L"", false},
        {L"...", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.valid) {
            EXPECT_EQ(CIpFilter(row.text).GetText(), row.text);
        } else {
            try {
                CIpFilter filter(row.text);
                ADD_FAILURE() << "accepted";
            } catch (const CIpFilterError& e) {
                EXPECT_EQ(e.GetText(), row.text);
            }
        }
    }
}

TEST_F(CIpFilterTest, Matching) {
    struct Row {
        const wchar_t* filter;
        const wchar_t* address;
        bool matches;
    };
    const Row rows[] = {
        {L"10.0.0.1", L"10.0.0.1", true},
        {L"10.0.0.1", L"10.0.0.2", false},
        {L"010.0.0.1", L"010.0.0.1", true},
        {L"010.0.0.1", L"10.0.0.1", false},
        {L"192.168.1.10-20", L"192.168.1.15", true},
        {L"192.168.1.10-20", L"192.168.1.10", true},
        {L"192.168.1.10-20", L"192.168.1.20", true},
        {L"192.168.1.10-20", L"192.168.1.21", false},
        {L"192.168.1.10-20", L"192.168.2.15", false},
        // A matching range piece does not end the comparison: every piece
        // must match.
        {L"10.1-5.0.1", L"10.3.200.7", false},
        {L"10.1-5.0.1", L"10.3.0.1", true},
        {L"10.1-5.0.1", L"10.6.0.1", false},
        {L"1-5.1-5.1-5.1-5", L"3.3.3.3", true},
        {L"1-5.1-5.1-5.1-5", L"3.3.3.9", false},
        // Addresses that are no dotted quad match nothing.
        {L"10.0.0.1", L"10.0.0", false},
        {L"10.0.0.1", L"10", false},
        {L"10.0.0.1", L"10.0.0.1.5", false},
        {L"10.0.0.1-5", L"10.0.0.x", false},
        {L"10.0.0.1-5", L"10.0.0.", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::wstring(row.filter) + L" ~ " + row.address);
        EXPECT_EQ(CIpFilter(row.filter).Match(row.address), row.matches);
    }
}

TEST_F(CIpFilterTest, OverlapFollowsTheMatchRule) {
    struct Row {
        const wchar_t* a;
        const wchar_t* b;
        bool overlap;
    };
    const Row rows[] = {
        {L"10.0.0.1", L"10.0.0.1", true},
        {L"10.0.0.1", L"10.0.0.2", false},
        {L"10.0.0.1-10", L"10.0.0.5", true},
        {L"10.0.0.1-10", L"10.0.0.10-20", true},
        {L"10.0.0.1-10", L"10.0.0.11-20", false},
        {L"10.1-5.0.1", L"10.3.200.7", false},  // the first piece alone does not decide
        {L"10.1-5.0.1", L"10.3.0.1", true},
        {L"010.0.0.1", L"10.0.0.1", false},   // no address matches both
        {L"010.0.0.1", L"5-20.0.0.1", true},  // "010" lies in 5-20
        {L"1-5.6.7.8", L"3.6.7.9", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::wstring(row.a) + L" / " + row.b);
        EXPECT_EQ(CIpFilter(row.a).Overlaps(CIpFilter(row.b)), row.overlap);
        EXPECT_EQ(CIpFilter(row.b).Overlaps(CIpFilter(row.a)), row.overlap);
    }
}

}  // namespace
