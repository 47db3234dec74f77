/*
 * Checks the list of operations waiting for a computer: ids, duplicates, running in order, the
 * stored form and the records made from it. Loading turns each stored entry into an object through
 * a factory registered under the entry's kind name. Entries whose kind has no factory stay in the
 * list and are saved as they came, but are passed over when running. The tests use a kind of their
 * own that writes down each run and can refuse it.
 */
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
    // The defaults let a factory create an empty operation that Load fills afterwards. Without a
    // vector the runs go unrecorded.
    explicit CRecordingOperation(uint32_t productId = 0, std::vector<uint32_t>* executed = nullptr)
        : CPendingOperation(productId), m_executed(executed) {}

    void Execute() override {
        // Recorded before the refusal is set, so a refused attempt shows up in the vector too.
        if (m_executed) m_executed->push_back(GetId());
        // Set on every run in both directions, so an operation that refused once can succeed the
        // next time.
        SetRefused(m_refuse);
    }
    void Load(const CConfigTree& item) override {
        // The base class reads the common keys first. A missing "Extra" leaves the default "x".
        CPendingOperation::Load(item);
        if (const CConfigTree* extra = item.GetChild(L"Extra")) m_extra = extra->GetString();
    }
    void Save(CConfigTree& item) const override {
        CPendingOperation::Save(item);
        item.SetChild(L"Extra", m_extra);
    }
    void AdjustSoftwareIDs(std::vector<uint32_t>& ids) const override {
        // Appends the product only when it is not yet listed, so the caller's vector gets no
        // duplicates from here.
        if (std::find(ids.begin(), ids.end(), GetProductID()) == ids.end()) ids.push_back(GetProductID());
    }
    // Must equal the name the kind is registered under, because Save stores it and Load looks the
    // factory up by it. It is a field so that one class can play several kinds.
    std::wstring GetKindName() const override { return m_kindName; }
    std::wstring GetKindText() const override { return L"recorded " + m_kindName; }
    std::wstring GetDetailsText() const override { return m_extra; }
    void ToWire(PendingOpRecord& out) const override {
        // Runs first, so the fields set below overrule whatever the base class put there.
        CPendingOperation::ToWire(out);
        out.type = 9;
        out.fileName = m_extra;
    }

    std::wstring m_extra = L"x";
    std::wstring m_kindName = L"Recorded";
    bool m_refuse = false;

private:
    // Not owned; it must outlive the operation.
    std::vector<uint32_t>* m_executed;
};

class CPendingOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registration lives outside the list and the fixture, so TearDown has to take it back
        // or it would reach into the next test.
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
    // The ids start at 1 in order of adding.
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(list.RemoveById(1));
    EXPECT_TRUE(list.Add(std::make_unique<CRecordingOperation>(7), 1001, L"PC1"));
    // The new operation gets 3: the id freed by the removal is not given out again, and the
    // dropped duplicate used none up.
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{2, 3}));
    EXPECT_FALSE(list.RemoveById(99));
}

TEST_F(CPendingOperationsTest, ExecutesFirstInFirstOut) {
    CPendingOperations list(1);
    list.Add(std::make_unique<CRecordingOperation>(5, &executed), 1001, L"PC1");
    list.Add(std::make_unique<CRecordingOperation>(6, &executed), 1001, L"PC1");
    // True means that an operation ran and left the list, so the third call, on an empty list, is
    // false.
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
    // Starts with an entry, so the call must add to the vector and not replace it.
    std::vector<uint32_t> ids{3};
    list.AdjustSoftwareIDs(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5, 9}));
    EXPECT_TRUE(list.RemoveByProduct(5));
    EXPECT_FALSE(list.RemoveByProduct(5));
    EXPECT_EQ(list.GetCount(), 1u);
    // The result tells whether there was anything to remove.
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
    // The text form is signed: 0xFFFFFFFF is stored as "-1" and must come back as the same 32
    // bits.
    EXPECT_EQ(child->GetChild(L"ProductID")->GetString(), L"-1");
    EXPECT_EQ(child->GetChild(L"ID")->GetString(), L"1");

    CPendingOperations loaded(1);
    loaded.Load(1001, L"PC1", item);
    CConfigTree again;
    // Comparing a second save with the first covers every stored key at once, the kind's own
    // "Extra" included.
    loaded.Save(again);
    EXPECT_TRUE(again == item);
}

TEST_F(CPendingOperationsTest, StoredOperationsOfUnknownKindsAreKeptUnchanged) {
    // Neither "Setup" nor "Config" is registered in this test. The nested "Files" branch shows
    // that an entry is kept as a whole subtree, not just as its known keys.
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
    // The ids of unknown entries are still read, since removal and the numbering of new operations
    // depend on them.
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

// Stored lists as the node file holds them: kind name, then key/value pairs.
struct StoredOp {
    // Plain pointers are enough here, because the tests pass string literals.
    const wchar_t* kind;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> keys;
};

CConfigTree StoredList(const std::vector<StoredOp>& ops) {
    CConfigTree item;
    for (const StoredOp& op : ops) {
        // Each operation is a child of the same name, "PendingOp", so the order of the children is
        // the order of the list.
        CConfigTree* child = item.AddChild(L"PendingOp", op.kind);
        for (const auto& [key, value] : op.keys) child->AddChild(key, value);
    }
    return item;
}

TEST_F(CPendingOperationsTest, StoredKeysTakeTheirDefaultsWhenMissingOrNoNumber) {
    // A value counts only if the whole text is a number that fits in 32 bits. Otherwise the id
    // becomes 0xFFFFFFFF and the product and creation time become 0, so "7abc" is no 7. Negative
    // numbers are taken as their 32-bit pattern: "-5" gives 0xFFFFFFFB.
    const struct {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> keys;
        uint32_t id;
        uint32_t productId;
        uint32_t created;
    } cases[] = {
        {{{L"ID", L"4"}, {L"ProductID", L"5"}, {L"Created", L"1700000000"}}, 4, 5, 1700000000},
        {{{L"ProductID", L"5"}}, 0xFFFFFFFF, 5, 0},  // no "ID", no "Created"
        {{{L"ID", L"x7"}, {L"ProductID", L"five"}, {L"Created", L"soon"}}, 0xFFFFFFFF, 0, 0},
        {{{L"ID", L"7abc"}, {L"ProductID", L"-1"}, {L"Created", L"-5"}}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFB},
        {{{L"ID", L"4294967295"}, {L"SoftwareID", L"12"}}, 0xFFFFFFFF, 12, 0},  // the older key
        {{{L"ID", L"99999999999"}, {L"ProductID", L""}}, 0xFFFFFFFF, 0, 0},     // beyond 32 bits, empty
    };
    for (const auto& c : cases) {
        CPendingOperations list(1);
        list.Load(1001, L"PC1", StoredList({{L"Recorded", c.keys}}));
        std::vector<PendingOperationRecord> records;
        // A null function for product names is allowed.
        list.GetRecords(records, L"Computer 1", nullptr);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].id, c.id) << c.keys.size();
        EXPECT_EQ(records[0].productId, c.productId);
        EXPECT_EQ(records[0].created, c.created);
    }
}

TEST_F(CPendingOperationsTest, AnEntryOfAnUnknownKindIsPassedOverButKept) {
    // Operations of two kinds this program knows around one it does not.
    RegisterPendingOperationKind(L"Config", [this] {
        auto op = std::make_unique<CRecordingOperation>(0, &executed);
        op->m_kindName = L"Config";
        return op;
    });
    RegisterPendingOperationKind(L"Command", [this] {
        auto op = std::make_unique<CRecordingOperation>(0, &executed);
        op->m_kindName = L"Command";
        return op;
    });
    // The known entries hold every key that Save writes, "Extra" with its default among them;
    // without it the saved tree could not equal this one.
    const CConfigTree stored = StoredList({
        {L"Config", {{L"Created", L"10"}, {L"Extra", L"x"}, {L"ID", L"1"}, {L"ProductID", L"3"}}},
        {L"Bogus", {{L"ID", L"2"}, {L"ProductID", L"7"}, {L"Payload", L"keep me"}}},
        {L"Command", {{L"Created", L"11"}, {L"Extra", L"x"}, {L"ID", L"3"}, {L"ProductID", L"5"}}},
    });
    CPendingOperations list(1);
    list.Load(1001, L"PC1", stored);
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{1, 2, 3}));

    CConfigTree saved;
    list.Save(saved);
    EXPECT_TRUE(saved == stored);

    PendingOpRecord wire;
    // Gives the first operation that can run, not the first in the list: once id 1 is gone it
    // passes over id 2 and answers 3.
    ASSERT_TRUE(list.GetFirstAsWire(wire));
    EXPECT_EQ(wire.pendingOpID, 1u);
    EXPECT_TRUE(list.ExecuteFirst());  // Config
    ASSERT_TRUE(list.GetFirstAsWire(wire));
    EXPECT_EQ(wire.pendingOpID, 3u);  // never the unknown one
    EXPECT_EQ(wire.productid, 5u);
    EXPECT_TRUE(list.ExecuteFirst());  // Command, behind the unknown one
    EXPECT_FALSE(list.ExecuteFirst());
    EXPECT_EQ(executed, (std::vector<uint32_t>{1, 3}));

    // With nothing left that can run, the call must return false and leave the caller's record as
    // it was.
    PendingOpRecord untouched;
    untouched.type = 0;
    untouched.pendingOpID = 77;
    EXPECT_FALSE(list.GetFirstAsWire(untouched));
    EXPECT_EQ(untouched.pendingOpID, 77u);
    EXPECT_TRUE(list.HasOperations());
    // `saved` still holds three entries from above, so this passes only if Save replaces the
    // earlier content.
    list.Save(saved);
    EXPECT_TRUE(saved == StoredList({{L"Bogus", {{L"ID", L"2"}, {L"ProductID", L"7"}, {L"Payload", L"keep me"}}}}));

    std::vector<PendingOperationRecord> records;
    list.GetRecords(records, L"Computer 1", [](uint32_t id) { return L"product " + std::to_wstring(id); });
    ASSERT_EQ(records.size(), 1u);
    // For an unknown kind the stored kind name serves as its text, the details are empty, and the
    // creation time is 0 as the entry has no "Created" key.
    EXPECT_EQ(records[0], (PendingOperationRecord{2, 7, L"PC1", L"Bogus", L"product 7", L"", L"Computer 1", 1001, 0}));
    UnregisterPendingOperationKind(L"Config");
    UnregisterPendingOperationKind(L"Command");
}

TEST_F(CPendingOperationsTest, ARefusedOperationStaysInItsPlace) {
    CPendingOperations list(1);
    auto first = std::make_unique<CRecordingOperation>(5, &executed);
    // The list takes ownership below. This pointer stays usable only until the operation has run
    // successfully and left the list.
    CRecordingOperation* refusing = first.get();
    refusing->m_refuse = true;
    list.Add(std::move(first), 1001, L"PC1");
    list.Add(std::make_unique<CRecordingOperation>(6, &executed), 1001, L"PC1");
    // A refusal ends the call: the list doesn't try the second operation instead, which would
    // break the order.
    EXPECT_FALSE(list.ExecuteFirst());
    EXPECT_EQ(list.GetIds(), (std::vector<uint32_t>{1, 2}));
    refusing->m_refuse = false;  // the executor takes jobs again
    EXPECT_TRUE(list.ExecuteFirst());
    EXPECT_TRUE(list.ExecuteFirst());
    // Operation 1 appears twice, once for the refused attempt and once for the run that succeeded.
    EXPECT_EQ(executed, (std::vector<uint32_t>{1, 1, 2}));
}

TEST_F(CPendingOperationsTest, RecordsListEveryOperationInOrder) {
    CPendingOperations list(1);
    auto op = std::make_unique<CRecordingOperation>(0xFFFFFFFF);
    op->m_extra = L"details";
    // Add keeps a creation time that is already set; the record shows -5 as 0xFFFFFFFB.
    op->SetCreated(-5);
    list.Add(std::move(op), 1001, L"PC1");
    list.Add(std::make_unique<CRecordingOperation>(9), 1001, L"PC1");
    std::vector<PendingOperationRecord> records{PendingOperationRecord{}};  // appended to
    list.GetRecords(records, L"Front desk", [](uint32_t id) { return id == 9 ? L"Nine" : L"none"; });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], (PendingOperationRecord{1, 0xFFFFFFFF, L"PC1", L"recorded Recorded", L"none", L"details",
                                                  L"Front desk", 1001, 0xFFFFFFFB}));
    EXPECT_EQ(records[2].id, 2u);
    EXPECT_EQ(records[2].productName, L"Nine");
}

}  // namespace
