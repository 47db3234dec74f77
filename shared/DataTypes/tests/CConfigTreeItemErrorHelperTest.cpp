#include "DataTypes/CConfigTreeItemErrorHelper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CConfigTreeItemErrorHelperTest, WritesSignedAndReadsWithDefaults) {
    CConfigTree item;
    CConfigTreeItemErrorHelper helper(&item);
    EXPECT_FALSE(helper.HasErrorLevel());
    EXPECT_EQ(helper.GetProductID(), 0xFFFFFFFFu);
    EXPECT_EQ(helper.GetErrorID(), 0xFFFFFFFFu);
    helper.SetError(1, 0xFFFFFFFF, 12, L"disk full");
    EXPECT_EQ(item.GetChild(L"ProductID")->GetString(), L"-1");
    uint32_t level = 0, product = 0, error = 0;
    std::wstring text;
    helper.GetError(level, product, error, text);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(product, 0xFFFFFFFFu);
    EXPECT_EQ(error, 12u);
    EXPECT_EQ(text, L"disk full");

    item.SetChild(L"ErrorLeveL", L"");
    EXPECT_TRUE(helper.HasErrorLevel());
    EXPECT_EQ(helper.GetErrorLevel(), 0u);
}

}  // namespace
