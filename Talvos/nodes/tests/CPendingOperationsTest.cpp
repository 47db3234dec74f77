#include "nodes/CPendingOperations.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A kind of operation that records what the list does with it.
class CRecordingOperation : public CPendingOperation {
public:
    explicit CRecordingOperation(uint32_t productId = 0, std::vector<uint32_t>* executed = nullptr)
        : CPendingOperation(productId), m_executed(executed) {}

    void Execute() override {
        if (m_executed) m_executed->push_back(GetId());
    }
    void Load(const CConfigTree& item) override {
        CPendingOperation::Load(item);
        if (const CConfigTree* extra = item.GetChild(L"Extra")) m_extra = extra->GetString();
    }
    void Save(CConfigTree& item) const override {
        CPendingOperation::Save(item);
        item.SetChild(L"Extra", m_extra);
    }
    void AdjustSoftwareIDs(std::vector<uint32_t>& ids) const override {
        if (std::find(ids.begin(), ids.end(), GetProductID()) == ids.end()) ids.push_back(GetProductID());
    }
    std::wstring GetKindName() const override { return L"Recorded"; }
    std::wstring GetKindText() const override { return L"recorded"; }

    std::wstring m_extra = L"x";

private:
    std::vector<uint32_t>* m_executed;
};

class CPendingOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPendingOperationKind(L"Recorded", [] { return std::make_unique<CRecordingOperation>(); });
    }
    void TearDown() override { UnregisterPendingOperationKind(L"Recorded"); }

    std::vector<uint32_t> executed;
};

TEST_F(CPendingOperationsTest, IdsStampsAndDuplicates) {
    CPendingOperations list(77);
    EXPECT_TRUE(list.Add(std::make_unique<CRecordingOperation>(5), 1001, L"PC1"));
    EXPECT_TRUE(list.Add(std::make_unique<CRecordingOperation>(6), 1001, L"PC1"));
    // The same product for the same computer is a duplicate: dropped.
    EXPECT_FALSE(list.Add(std::make_unique<CRecordingOperation>(5), 1001, L"PC1"));
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(list.RemoveById(1));
    EXPECT_TRUE(list.Add(std::make_unique<CRecordingOperation>(7), 1001, L"PC1"));
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{2, 3}));
    EXPECT_FALSE(list.RemoveById(99));
}

TEST_F(CPendingOperationsTest, ExecutesFirstInFirstOut) {
    CPendingOperations list(1);
    list.Add(std::make_unique<CRecordingOperation>(5, &executed), 1001, L"PC1");
    list.Add(std::make_unique<CRecordingOperation>(6, &executed), 1001, L"PC1");
    EXPECT_TRUE(list.ExecuteFirst());
    EXPECT_TRUE(list.ExecuteFirst());
    EXPECT_FALSE(list.ExecuteFirst());
    EXPECT_EQ(executed, (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(list.HasOperations());
}

TEST_F(CPendingOperationsTest, RemoveByProductClearAndAdjust) {
    CPendingOperations list(1);
    list.Add(std::make_unique<CRecordingOperation>(5), 1, L"a");
    list.Add(std::make_unique<CRecordingOperation>(9), 1, L"a");
    std::vector<uint32_t> ids{3};
    list.AdjustSoftwareIDs(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5, 9}));
    EXPECT_TRUE(list.RemoveByProduct(5));
    EXPECT_FALSE(list.RemoveByProduct(5));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(list.Clear());
    EXPECT_FALSE(list.Clear());
}

TEST_F(CPendingOperationsTest, KnownKindsRoundTripThroughTheStoredForm) {
    CPendingOperations list(1);
    auto op = std::make_unique<CRecordingOperation>(0xFFFFFFFF);
    op->m_extra = L"payload";
    op->SetCreated(1700000000);
    list.Add(std::move(op), 1001, L"PC1");
    CConfigTree item;
    list.Save(item);
    const CConfigTree* child = item.GetChild(L"PendingOp");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetString(), L"Recorded");
    EXPECT_EQ(child->GetChild(L"ProductID")->GetString(), L"-1");
    EXPECT_EQ(child->GetChild(L"ID")->GetString(), L"1");

    CPendingOperations loaded(1);
    loaded.Load(1001, L"PC1", item);
    CConfigTree again;
    loaded.Save(again);
    EXPECT_TRUE(again == item);
}

TEST_F(CPendingOperationsTest, StoredOperationsOfUnknownKindsAreKeptUnchanged) {
    CConfigTree item;
    CConfigTree* setup = item.AddChild(L"PendingOp", L"Setup");
    setup->AddChild(L"ID", L"4");
    setup->AddChild(L"SoftwareID", L"12");
    setup->AddChild(L"Created", L"-5");
    setup->AddChild(L"Files")->AddChild(L"File 0", L"a.msi");
    item.AddChild(L"PendingOp", L"Config")->AddChild(L"ID", L"5");

    CPendingOperations list(1);
    list.Load(1001, L"PC1", item);
    EXPECT_TRUE(list.HasOperations());
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{4, 5}));
    EXPECT_FALSE(list.ExecuteFirst());  // cannot run here, and is not lost
    EXPECT_EQ(list.GetCount(), 2u);

    CConfigTree saved;
    list.Save(saved);
    EXPECT_TRUE(saved == item);

    // Removal by product reads the older "SoftwareID" key.
    EXPECT_TRUE(list.RemoveByProduct(12));
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{5}));
    // A new operation takes an id above the stored ones.
    list.Add(std::make_unique<CRecordingOperation>(3), 1001, L"PC1");
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{5, 6}));
}

}  // namespace
