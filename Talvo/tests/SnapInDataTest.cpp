// The clipboard data of an item and the resolution of data objects.

#include "CBaseNodeItem.h"
#include "CSnapInDataObject.h"
#include "mmc/IDataObject.h"

#include <gtest/gtest.h>

namespace {

// A node item is asked for its clipboard data, wrapped in data objects and sent notifications, all
// without a running console. The data objects are made with new and given up through Release, as
// COM objects are.
TEST(SnapInData, TheNodeTypeTextIsUtf16WithATwoByteEnd) {
    CBaseNodeItem item;
    std::vector<uint8_t> data;
    ASSERT_EQ(item.FillData(RegisterClipboardFormat(CCF_SZNODETYPE), data), S_OK);
    const std::string text = "274303E1-7E22-498c-834A-F1E20DDA1F6E";
    // 36 characters at two bytes each and a two-byte zero make 74 bytes.
    ASSERT_EQ(data.size(), text.size() * 2 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // The low byte comes first; the high byte is 0 for plain ASCII.
        EXPECT_EQ(data[2 * i], static_cast<uint8_t>(text[i]));
        EXPECT_EQ(data[2 * i + 1], 0);
    }
    EXPECT_EQ(data[data.size() - 2], 0);
    EXPECT_EQ(data.back(), 0);
    EXPECT_EQ(item.FillData(RegisterClipboardFormat(L"SOMETHING_ELSE"), data), DV_E_CLIPFORMAT);
    EXPECT_EQ(item.GetDisplayName(), L"Dummy");
}

TEST(SnapInData, DataObjectsResolveToTheirItem) {
    CBaseNodeItem item;
    auto* object = new CSnapInDataObject(&item, CCT_RESULT);
    CBaseNodeItem* found = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    EXPECT_EQ(CSnapInDataObject::GetDataClass(object, &found, &type), S_OK);
    EXPECT_EQ(found, &item);
    EXPECT_EQ(type, CCT_RESULT);
    EXPECT_EQ(CSnapInDataObject::GetDataClass(object, nullptr, &type), E_POINTER);
    EXPECT_EQ(CSnapInDataObject::GetDataClass(DOBJ_CUSTOMOCX, &found, &type), E_NOTIMPL);
    object->Release();
    auto* multi = new CSnapInDataObject(std::vector<CBaseNodeItem*>{&item, &item});
    EXPECT_EQ(CSnapInDataObject::GetDataClass(multi, &found, &type), S_FALSE);
    // The pointer still held the item from the single object, so null shows that a multiple
    // selection overwrites it.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(multi->Selection().size(), 2u);
    multi->Release();
}

TEST(SnapInData, ADoubleClickIsLeftToTheDefaultVerb) {
    CBaseNodeItem item;
    EXPECT_EQ(item.Notify(MMCN_DBLCLICK, 0, 0, nullptr, nullptr, CCT_RESULT, nullptr), E_NOTIMPL);
    // For a rename, a first argument of 0 is answered with S_OK and 1, which carries the new text,
    // with S_FALSE.
    EXPECT_EQ(item.Notify(MMCN_RENAME, 0, 0, nullptr, nullptr, CCT_RESULT, nullptr), S_OK);
    EXPECT_EQ(item.Notify(MMCN_RENAME, 1, reinterpret_cast<LPARAM>(L"x"), nullptr, nullptr, CCT_RESULT, nullptr),
              S_FALSE);
}

}  // namespace
