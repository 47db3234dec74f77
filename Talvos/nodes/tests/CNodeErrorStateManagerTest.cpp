/*
 * Checks how the errors of one computer are recorded, ranked, removed and stored. Two kinds of
 * record work together: entries with product, text, level and time, and bare marks that a product
 * has an error. GetErrorLevel condenses both into one number, while Save and Load carry them
 * through the Error branch of a configuration tree.
 */
#include "nodes/CNodeErrorStateManager.h"

#include "DataTypes/CConfigTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Entry {
    uint32_t product;
    uint32_t level;
};

struct LevelRow {
    const char* what;
    std::vector<Entry> entries;
    std::vector<uint32_t> productErrors;
    uint32_t askedProduct;
    uint32_t expected;
};

// Level 1 beats whatever else is recorded; failing that, the first entry with a non-zero level
// decides, so 3 then 2 gives 3 and not the smaller number. A product mark counts as level 4 and is
// consulted when no entry of the asked product has a level: entry {6, 2} with mark 5 gives 4 for
// product 5.
TEST(CNodeErrorStateManagerTest, ErrorLevels) {
    const LevelRow rows[] = {
        {"nothing", {}, {}, ERROR_ANY, 0},
        {"level 2 then level 1 of one product", {{5, 2}, {5, 1}}, {}, 5, 1},
        {"levels 2 then 3", {{5, 2}, {5, 3}}, {}, 5, 2},
        {"levels 3 then 2: the first non-zero", {{5, 3}, {5, 2}}, {}, 5, 3},
        {"a level 0 entry is passed over", {{5, 0}, {5, 2}}, {}, 5, 2},
        {"another product's entry does not count", {{6, 1}}, {}, 5, 0},
        {"all products see every entry", {{6, 2}, {5, 1}}, {}, ERROR_ANY, 1},
        {"product mark only, that product", {}, {5}, 5, 4},
        {"product mark only, another product", {}, {5}, 6, 0},
        {"product mark only, all products", {}, {5}, ERROR_ANY, 4},
        {"an entry wins over the mark", {{5, 2}}, {5}, 5, 2},
        {"entry of another product, mark of the asked one", {{6, 2}}, {5}, 5, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CNodeErrorStateManager states;
        for (const auto& e : row.entries) states.AddError(e.product, L"x", e.level, 100);
        for (uint32_t p : row.productErrors) states.AddProductError(p);
        EXPECT_EQ(states.GetErrorLevel(row.askedProduct), row.expected);
    }
}

TEST(CNodeErrorStateManagerTest, RemoveByProductAndErrorId) {
    CNodeErrorStateManager states;
    const uint32_t a = states.AddError(5, L"a", 1, 100);
    const uint32_t b = states.AddError(5, L"b", 2, 100);
    states.AddError(6, L"c", 2, 100);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // Product and id must both fit. Error 0 belongs to product 5, so asking for it under product 6
    // removes nothing and returns false.
    EXPECT_FALSE(states.RemoveErrors(6, a));
    EXPECT_TRUE(states.RemoveErrors(5, a));
    std::vector<NodeErrorEntry> left;
    states.CollectErrors(left, ERROR_ANY);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, L"b");
    EXPECT_TRUE(states.RemoveErrors(ERROR_ANY, ERROR_ANY));
    EXPECT_FALSE(states.HasErrorEntries());
    EXPECT_FALSE(states.RemoveErrors(ERROR_ANY, ERROR_ANY));
}

TEST(CNodeErrorStateManagerTest, CreationTimeOfNowAndProductMarksOnce) {
    CNodeErrorStateManager states;
    // ERROR_ANY as creation time stands for the current time, which is why the check below is a
    // lower bound in seconds since 1970.
    states.AddError(3, L"x", 1, ERROR_ANY);
    std::vector<NodeErrorEntry> entries;
    states.CollectErrors(entries, 3);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_GT(entries[0].creationTime, 1700000000u);
    states.AddProductError(7);
    // Marks form a set: the second call adds nothing, and a single removal clears the product.
    states.AddProductError(7);
    std::vector<uint32_t> products;
    states.GetProductErrors(products);
    EXPECT_EQ(products, std::vector<uint32_t>{7});
    states.RemoveProductError(7);
    EXPECT_FALSE(states.HasProductErrors());
}

TEST(CNodeErrorStateManagerTest, StoredFormRoundTrips) {
    CNodeErrorStateManager states;
    states.AddError(5, L"disk full", 2, 1234);
    states.AddError(5, L" second ", 1, 99);
    states.AddProductError(12);
    CConfigTree specific;
    states.Save(specific);
    const CConfigTree* error = specific.GetChild(L"Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetString(), L"True");
    ASSERT_NE(error->GetChild(L"5"), nullptr);
    // Two entries share the key 5, and GetChild returns the first of them, the one added first.
    EXPECT_EQ(error->GetChild(L"5")->GetChild(L"ErrorString")->GetString(), L"disk full");
    EXPECT_EQ(error->GetChild(L"5")->GetChild(L"ErrorLevel")->GetString(), L"2");
    EXPECT_EQ(error->GetChild(L"5")->GetChild(L"ErrorCreation")->GetString(), L"1234");
    ASSERT_NE(error->GetChild(L"ProductError"), nullptr);
    EXPECT_TRUE(error->GetChild(L"ProductError")->HasKey(L"12"));

    CNodeErrorStateManager loaded;
    // Loading replaces the contents, so this entry must be gone afterwards.
    loaded.AddError(9, L"old", 1, 1);
    loaded.Load(specific);
    std::vector<NodeErrorEntry> entries;
    loaded.CollectErrors(entries, ERROR_ANY);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].errorId, 0u);  // ids count from 0 again
    EXPECT_EQ(entries[0].text, L"disk full");
    EXPECT_EQ(entries[0].creationTime, 1234u);
    EXPECT_EQ(entries[1].text, L" second ");
    EXPECT_EQ(entries[1].level, 1u);
    EXPECT_TRUE(loaded.HasProductError(12));
}

TEST(CNodeErrorStateManagerTest, SaveOfEmptyStates) {
    CNodeErrorStateManager empty;
    CConfigTree without;
    empty.Save(without);
    EXPECT_TRUE(without.HasNoChildren());

    CConfigTree with;
    // A branch left from an earlier save has to be removed when no errors remain, or they would
    // return with the next load.
    with.AddChild(L"Error", L"True")->AddChild(L"5");
    empty.Save(with);
    EXPECT_FALSE(with.HasKey(L"Error"));
}

TEST(CNodeErrorStateManagerTest, OlderAndForeignStoredForms) {
    CConfigTree bare;
    // The flag without any details below it is read as one entry of level 1 for product 3, with no
    // text and time 0.
    bare.AddChild(L"Error", L"True");
    CNodeErrorStateManager states;
    states.Load(bare);
    std::vector<NodeErrorEntry> entries;
    states.CollectErrors(entries, ERROR_ANY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].productId, 3u);
    EXPECT_EQ(entries[0].level, 1u);
    EXPECT_EQ(entries[0].text, L"");
    EXPECT_EQ(entries[0].creationTime, 0u);

    CConfigTree notTrue;
    // The details are ignored unless the value is True. The entry from the load before must vanish
    // too, since the same object is reused.
    notTrue.AddChild(L"Error", L"False")->AddChild(L"5")->AddChild(L"ErrorLevel", L"1");
    states.Load(notTrue);
    EXPECT_FALSE(states.HasAny());

    CConfigTree noCreation;
    noCreation.AddChild(L"Error", L"True")->AddChild(L"8")->AddChild(L"ErrorLevel", L"2");
    states.Load(noCreation);
    entries.clear();
    states.CollectErrors(entries, 8);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].creationTime, 0u);
    EXPECT_EQ(entries[0].level, 2u);
}

}  // namespace
