#include "TempDirTest.h"
#include "corlibw/CKvMsgTable.h"
#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

class CKvMsgTableTest : public KvTempDirTest {
protected:
    std::wstring Write(const std::string& text, const std::string& name = "messages.kvr") {
        Put(name, text);
        return Path(name);
    }
};

TEST_F(CKvMsgTableTest, MessagesWithParameters) {
    CKvMsgTable table;
    table.Load(Write("\xEF\xBB\xBF# comment\n; other comment\n\n1=plain\r\n2=%1 and %2\n3=100%% of %3%4%5\n"
                     "4=first\\nsecond\n5 = spaced id\n6=\n7=caf\xC3\xA9 %1\n"));
    EXPECT_TRUE(table.IsLoaded());
    std::wstring text;
    table.GetMessage(text, 1);
    EXPECT_EQ(L"plain", text);
    table.GetMessage(text, 2, L"a", L"b");
    EXPECT_EQ(L"a and b", text);
    table.GetMessage(text, 2, L"a");
    EXPECT_EQ(L"a and ", text);
    table.GetMessage(text, 3, L"1", L"2", L"3", L"4", L"5");
    EXPECT_EQ(L"100% of 345", text);
    EXPECT_EQ(L"first\nsecond", LoadMessage(table, 4));
    EXPECT_EQ(L" spaced id", LoadMessage(table, 5)) << "the text is taken as it stands";
    EXPECT_EQ(L"", LoadMessage(table, 6));
    table.GetMessage(text, 7, L"\u00fc");
    EXPECT_EQ(L"caf\u00e9 \u00fc", text);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}), table.GetIds());
}

TEST_F(CKvMsgTableTest, UnknownMessageLeavesTheTextAsItWas) {
    CKvMsgTable table;
    table.Load(Write("1=one\n"));
    std::wstring text = L"before";
    table.GetMessage(text, 99, L"x");
    EXPECT_EQ(L"before", text);
    EXPECT_EQ(L"", LoadMessage(table, 99));
}

TEST_F(CKvMsgTableTest, TextNamesWhatTheTableLacks) {
    CKvMsgTable table;
    table.Load(Write("1=%1 and %2\n"));
    EXPECT_EQ(L"a and b", table.Text(1, {L"a", L"b"}));
    EXPECT_EQ(L"Message 4242: x, y", table.Text(4242, {L"x", L"y"}));
    EXPECT_EQ(L"Message 4242", table.Text(4242, {}));
    EXPECT_EQ(L"Message 1: a", CKvMsgTable().Text(1, {L"a"})) << "a table that was never loaded";
}

TEST_F(CKvMsgTableTest, FilesThatCannotBeLoaded) {
    const struct {
        const char* content;  // null: no file
        int32_t code;
    } cases[] = {
        {nullptr, ENOENT},
        {"1=one\nno equals sign\n", CKvMsgTable::INVALID_FILE_CODE},
        {"x=not a number\n", CKvMsgTable::INVALID_FILE_CODE},
        {"1=one\n1=again\n", CKvMsgTable::INVALID_FILE_CODE},
        {"99999999999=too big\n", CKvMsgTable::INVALID_FILE_CODE},
        {"1=\xFF\xFE broken\n", CKvMsgTable::INVALID_FILE_CODE},
    };
    for (const auto& c : cases) {
        const std::wstring path = c.content ? Write(c.content) : Path("missing.kvr");
        CKvMsgTable table;
        table.Load(Write("5=kept\n", "kept.kvr"));
        try {
            table.Load(path);
            ADD_FAILURE() << "loaded " << (c.content ? c.content : "(missing)");
        } catch (const Exception& e) {
            EXPECT_EQ(c.code, e.code()) << (c.content ? c.content : "(missing)");
            EXPECT_EQ(L"Failed to load " + path, e.text());
        }
        EXPECT_EQ(L"kept", LoadMessage(table, 5)) << "a failed load keeps what was there";
    }
}

}  // namespace
