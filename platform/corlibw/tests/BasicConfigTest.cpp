/*
 * Tests the section and key store and its ways to and from ini files. BasicConfig keeps everything
 * in memory; BasicIniConfig adds a file path, reads the file on request and writes changes back
 * into the existing text. IniFile2BasicConfig and BasicConfig2IniFile do the same as single
 * conversions for a plain BasicConfig. The file tests write exact bytes with Put, let the code
 * load and save, and compare with Get, so that line ends and encoding count too.
 */
#include "TempDirTest.h"
#include "corlibw/BasicConfig.h"
#include "corlibw/BasicIniConfig.h"
#include "corlibw/ConfigConvert.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using Names = std::vector<std::wstring>;

TEST(BasicConfigTest, AbsentValuesReadEmptyAndNothingIsCreatedByReading) {
    BasicConfig c;
    EXPECT_EQ(c.find_value(L"general", L"log_level"), L"");
    EXPECT_EQ(c.find_value(L"server", L"communication", L"port"), L"");
    EXPECT_FALSE(c.has_section(L"general"));
    EXPECT_TRUE(c.get_key_names(L"general").empty());
    EXPECT_TRUE(c.empty());
    // An empty value that was set reads the same as an absent one; only has_key tells them apart.
    c.manual_set(L"general", L"log_level", L"");
    EXPECT_EQ(c.find_value(L"general", L"log_level"), L"");
    EXPECT_TRUE(c.has_key(L"general", L"log_level"));
    EXPECT_EQ(c.find_value(L"general", L"other"), L"");
    EXPECT_FALSE(c.has_key(L"general", L"other"));
}

TEST(BasicConfigTest, KeepsOrderOfFirstSetAndNamesWithoutCase) {
    BasicConfig c;
    c.manual_set(L"soap", L"use_ssl", L"false");
    c.manual_set(L"server", L"communication", L"port", L"7000");  // the dotted section
    // This is a section of its own: "server" and "communication" are joined to
    // "server.communication", which a bare "Communication" does not match.
    c.manual_set(L"Communication", L"ip", L"0.0.0.0");
    c.manual_set(L"soap", L"evhost_uri", L"http://h:7005");
    c.manual_set(L"SOAP", L"USE_SSL", L"true");  // same key: value replaced in place, first spelling kept
    c.add_section(L"empty");
    c.add_section(L"Soap");  // exists already

    EXPECT_EQ(c.get_section_names(), (Names{L"soap", L"server.communication", L"Communication", L"empty"}));
    EXPECT_EQ(c.get_key_names(L"Soap"), (Names{L"use_ssl", L"evhost_uri"}));
    EXPECT_EQ(c.find_value(L"soap", L"use_ssl"), L"true");
    EXPECT_EQ(c.find_value(L"server.communication", L"port"), L"7000");
    EXPECT_EQ(c.find_value(L"Server", L"Communication", L"PORT"), L"7000");
    EXPECT_TRUE(c.has_section(L"EMPTY"));

    EXPECT_TRUE(c.remove_key(L"soap", L"USE_SSL"));
    EXPECT_FALSE(c.remove_key(L"soap", L"use_ssl"));
    EXPECT_FALSE(c.remove_key(L"nosection", L"x"));
    EXPECT_EQ(c.get_key_names(L"soap"), (Names{L"evhost_uri"}));
    EXPECT_TRUE(c.remove_section(L"communication"));
    EXPECT_FALSE(c.remove_section(L"communication"));
    EXPECT_EQ(c.get_section_names(), (Names{L"soap", L"server.communication", L"empty"}));

    const BasicConfig::Sections all = c.getConfig();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].name, L"server.communication");
    ASSERT_EQ(all[1].keys.size(), 1u);
    EXPECT_EQ(all[1].keys[0], (BasicConfig::KeyValue{L"port", L"7000"}));

    // The copy must own its data, since the original is cleared before the copy is read.
    BasicConfig copy(c);
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(copy.find_value(L"soap", L"evhost_uri"), L"http://h:7005");
    c = copy;
    EXPECT_EQ(c.get_section_names(), copy.get_section_names());
}

// The writer holds the store's lock over clear and ten sets, each of which may take that lock
// again on the same thread, so the lock has to be re-entrant. A reader that got in between would
// count fewer than ten keys.
TEST(BasicConfigTest, HoldingTheLockMakesClearAndRefillOneStep) {
    BasicConfig c;
    // The store is filled before the reader starts, otherwise the first reads would count as torn.
    for (int i = 0; i < 10; ++i) c.manual_set(L"s", L"k" + std::to_wstring(i), L"v");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // getConfig is called twice here, and a whole refill may pass between the calls; both
            // still have to see the full ten keys.
            const size_t n = c.getConfig().empty() ? 0 : c.getConfig().front().keys.size();
            if (n != 10) ++torn;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        CriticalSectionLock hold(c.get_lock());
        c.clear();
        for (int i = 0; i < 10; ++i) c.manual_set(L"s", L"k" + std::to_wstring(i), L"v");
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

namespace {

using IniConfigTest = KvTempDirTest;

}  // namespace

TEST_F(IniConfigTest, MissingFileGivesAnEmptyStoreThatSavesAndReadsBack) {
    BasicIniConfig agent(Path("agent.ini"), true);
    EXPECT_TRUE(agent.empty());
    EXPECT_FALSE(agent.loadFromFile());
    agent.manual_set(L"general", L"log_level", L"warning");
    // The blanks at both ends belong to the value and must survive the file.
    agent.manual_set(L"communication", L"server_uri", L" http://host:7000/ ");
    agent.manual_set(L"plugins", L"Product \u00c4", L"/opt/p/libplug.so");
    agent.add_section(L"empty");
    agent.saveToFile();

    BasicIniConfig back(Path("agent.ini"), true);
    EXPECT_EQ(back.get_section_names(), (Names{L"general", L"communication", L"plugins", L"empty"}));
    EXPECT_EQ(back.find_value(L"communication", L"server_uri"), L" http://host:7000/ ");
    // Names are matched without case beyond ASCII too: the key was set with a capital umlaut and
    // is found by the small one.
    EXPECT_EQ(back.find_value(L"plugins", L"product \u00e4"), L"/opt/p/libplug.so");
    for (const auto& section : agent.get_section_names()) {
        EXPECT_EQ(back.get_key_names(section), agent.get_key_names(section)) << section;
        for (const auto& key : agent.get_key_names(section))
            EXPECT_EQ(back.find_value(section, key), agent.find_value(section, key)) << section << "/" << key;
    }

    // Without a file name there is nowhere to save, which is an error and not a silent success.
    BasicIniConfig unbound;
    EXPECT_THROW(unbound.saveToFile(), Exception);
    // The file exists by now, so the empty store shows that false leaves it unread.
    BasicIniConfig notLoaded(Path("agent.ini"), false);
    EXPECT_TRUE(notLoaded.empty());
}

TEST_F(IniConfigTest, SavingKeepsCommentsEncodingAndUntouchedBytes) {
    const std::wstring text =
        L"; agent settings\r\n[general]\r\nlog_level = info\r\nvek_id=12\r\n\r\n[plugins]\r\n; none yet\r\nold=1\r\n";
    // The two bytes in front are the UTF-16 little-endian mark; saving has to keep both the mark
    // and the encoding.
    const std::string bytes = "\xFF\xFE" + WideToUtf16LE(text);
    Put("agent.ini", bytes);

    BasicIniConfig cfg(Path("agent.ini"), true);
    EXPECT_EQ(cfg.find_value(L"general", L"log_level"), L"info");
    cfg.saveToFile();
    EXPECT_EQ(Get("agent.ini"), bytes);  // unchanged store: the very same bytes

    cfg.manual_set(L"general", L"vek_id", L"13");
    cfg.remove_key(L"plugins", L"old");
    cfg.manual_set(L"communication", L"pull_mode_enable", L"true");
    cfg.saveToFile();
    // Only what changed may differ: log_level keeps the blanks around its "=", the removed key
    // takes its line along but leaves the comment above it, and the new section goes to the end
    // after an empty line.
    const std::wstring expected =
        L"; agent settings\r\n[general]\r\nlog_level = info\r\nvek_id=13\r\n\r\n[plugins]\r\n; none yet\r\n"
        L"\r\n[communication]\r\npull_mode_enable=true\r\n";
    EXPECT_EQ(Get("agent.ini"), "\xFF\xFE" + WideToUtf16LE(expected));

    cfg.remove_section(L"plugins");
    cfg.saveToFile();
    BasicIniConfig back(Path("agent.ini"), true);
    EXPECT_EQ(back.get_section_names(), (Names{L"general", L"communication"}));
    EXPECT_EQ(back.find_value(L"general", L"vek_id"), L"13");
}

TEST_F(IniConfigTest, ConversionsFollowTheProfileRules) {
    // The first value of a key wins, unlike with manual_set: Host stays "a" and Port stays 7020.
    // The second [server0] is the same section without case, so it only adds Async.
    Put("GuxGui.ini", "[Server0]\nHost=a\nhost=shadowed\nPort=7020\n[empty]\n[server0]\nAsync=7021\nPort=other\n");
    BasicConfig c;
    // This entry must be gone after the load, because a conversion replaces the store and does not
    // merge into it.
    c.manual_set(L"stale", L"k", L"v");
    ASSERT_TRUE(IniFile2BasicConfig(Path("GuxGui.ini"), c));
    EXPECT_EQ(c.get_section_names(), (Names{L"Server0", L"empty"}));
    EXPECT_EQ(c.get_key_names(L"server0"), (Names{L"Host", L"Port", L"Async"}));
    EXPECT_EQ(c.find_value(L"server0", L"host"), L"a");
    EXPECT_EQ(c.find_value(L"server0", L"port"), L"7020");

    // A missing file gives false and still empties the store, so a caller cannot go on with the
    // values loaded before.
    EXPECT_FALSE(IniFile2BasicConfig(Path("missing.ini"), c));
    EXPECT_TRUE(c.empty());

    BasicConfig out;
    out.manual_set(L"Server0", L"Host", L"b");
    BasicConfig2IniFile(out, Path("out.ini"));
    EXPECT_EQ(Get("out.ini"), "[Server0]\nHost=b\n");
    // A line break inside a value would read back as another line. The conversion refuses it
    // before the file is touched, so the earlier content stays.
    out.manual_set(L"Server0", L"Bad", L"two\nlines");
    EXPECT_THROW(BasicConfig2IniFile(out, Path("out.ini")), Exception);
    EXPECT_EQ(Get("out.ini"), "[Server0]\nHost=b\n");
}
