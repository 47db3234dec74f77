#include "service/CKvCriticalException.h"
#include "service/CKvFileException.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvLocalizer.h"
#include "service/CKvNodeException.h"
#include "service/ComponentTable.h"
#include "service/NodeLogFileName.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class TempDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvexceptionXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::wstring Path(const std::string& name) const { return Utf8ToWide((m_dir / name).string()); }
    std::string Read(const std::string& name) const {
        std::ifstream in(m_dir / name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    void Touch(const std::string& name) const { std::ofstream(m_dir / name) << "x"; }
    std::filesystem::path m_dir;
};

// Sets the exception localizer for the test's duration.
class ExceptionLocalizer {
public:
    explicit ExceptionLocalizer(CKvLocalizer* localizer) : m_old(GetExceptionLocalizer()) {
        SetExceptionLocalizer(localizer);
    }
    ~ExceptionLocalizer() { SetExceptionLocalizer(m_old); }

private:
    CKvLocalizer* m_old;
};

// Installs a process logger writing into a file for the test's duration.
class ProcessLog {
public:
    ProcessLog(const std::wstring& path, int level) {
        m_log.initlog(path, CKvLoggerConfiguration(level, L"%loglevel% %logstring%\n"));
        CKvLogger::setInstance(&m_log);
    }
    ~ProcessLog() { CKvLogger::setInstance(nullptr); }

private:
    CKvLogFile m_log;
};

const std::wstring kServer = GetComponentDisplayName(KV_COMPONENT_SERVER);

}  // namespace

TEST(CKvExceptionBase, FamilyCarriesCodesAndNames) {
    EXPECT_EQ(CKvNodeException().code, 30005u);
    EXPECT_EQ(CKvCriticalException().code, 30011u);
    EXPECT_EQ(CKvFileException(ENOENT).code, static_cast<uint32_t>(ENOENT));
    try {
        throw CKvCriticalException();
    } catch (const CKvExceptionBase& e) {
        EXPECT_EQ(GetExceptionClassName(e), L"CKvCriticalException");
        EXPECT_EQ(e.code, 30011u);
    }
    EXPECT_EQ(GetExceptionClassName(CKvFileException(2)), L"CKvFileException");
}

TEST(CKvLocalizedException, TextComesFromTheMessagePart) {
    CKvLocalizer table;
    table.AddMessage(23, L"The library %1 could not be loaded.");
    {
        // Before the localizer is set, every message formats as empty text.
        CKvLocalizedException early(kServer, -1, nullptr, -1);
        early.ReportPortable(23, L"x.so");
        EXPECT_EQ(early.text(), L"");
    }
    ExceptionLocalizer bound(&table);
    CKvLocalizedException e(kServer, 1036, L"Source.cpp", 17);
    EXPECT_EQ(e.text(), L"");
    EXPECT_EQ(e.code(), 1036);
    EXPECT_EQ(e.sourceFile, L"Source.cpp");
    EXPECT_EQ(e.line, 17);
    e.ReportPortable(23, L"x.so");
    EXPECT_EQ(e.text(), L"\"The library x.so could not be loaded.\";[23],%1=\"x.so\"");
    EXPECT_STREQ(e.what(), "\"The library x.so could not be loaded.\";[23],%1=\"x.so\"");
    EXPECT_EQ(e.code(), 1036);
    // The server's own failures show their bare text, others name the component.
    EXPECT_EQ(e.GetDisplayText(), e.text());
    CKvLocalizedException agent(GetComponentDisplayName(KV_COMPONENT_AGENT), -1, nullptr, -1);
    agent.ReportPortable(23, L"y.so");
    EXPECT_EQ(agent.GetDisplayText(), GetComponentDisplayName(KV_COMPONENT_AGENT) + L": " + agent.text());

    CKvLocalizedException noSource(kServer, -1, nullptr, -1);
    EXPECT_EQ(noSource.sourceFile, L"");
    EXPECT_EQ(noSource.line, -1);
}

TEST(CKvLocalizedException, CopiesKeepTheirBinding) {
    CKvLocalizer first, second;
    first.AddMessage(1, L"first");
    second.AddMessage(1, L"second");
    ExceptionLocalizer bound(&first);
    CKvLocalizedException original(kServer, 7, L"a.cpp", 3);
    SetExceptionLocalizer(&second);
    CKvLocalizedException copy(original);
    copy.ReportPortable(1);
    EXPECT_EQ(copy.text(), L"\"first\";[1]");
    EXPECT_EQ(copy.code(), 7);
    EXPECT_EQ(copy.sourceFile, L"a.cpp");
    try {
        throw copy;
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), L"\"first\";[1]");
    }
}

TEST_F(TempDirectory, LogWritesATraceRecord) {
    {
        ProcessLog log(Path("trace.log"), KvLogTrace);
        CKvLocalizedException e(kServer, -1, nullptr, -1);
        e.Log(L"broken pipe");
        EXPECT_EQ(e.text(), L"broken pipe");
        e.Log(L"");
        EXPECT_EQ(e.text(), L"");
    }
    const std::string content = Read("trace.log");
    EXPECT_NE(content.find("trace Exception:broken pipe\n"), std::string::npos) << content;
    // The empty text wrote nothing.
    EXPECT_EQ(content.find("Exception:\n"), std::string::npos) << content;
    {
        ProcessLog log(Path("info.log"), KvLogInfo);
        CKvLocalizedException e(kServer, -1, nullptr, -1);
        e.Log(L"quiet");
    }
    EXPECT_EQ(Read("info.log").find("quiet"), std::string::npos);
}

TEST(CKvLocalizedException, AssignSoapFault) {
    struct Case {
        const char* faultString;
        const char* detail;
        int errnum;
        const char* endpoint;
        const char* contextEndpoint;
        std::wstring text;
        std::wstring component;
    };
    const std::wstring agent = GetComponentDisplayName(KV_COMPONENT_AGENT);
    const Case cases[] = {
        {"  word  ", nullptr, 0, "http://pc1:7030", "", L"word", agent + L" (http://pc1:7030)"},
        {"refused", nullptr, 111, nullptr, "http://pc2:7030", L"refused [111]", agent + L" (http://pc2:7030)"},
        {nullptr, "<d>detail</d>", 0, "x", "", L"<d>detail</d>", agent + L" (x)"},
        {nullptr, nullptr, 0, "x", "", L"before", agent + L" (x)"},
    };
    for (const Case& c : cases) {
        struct soap* soap = soap_new();
        ASSERT_NE(soap, nullptr);
        if (c.faultString || c.detail) soap_set_receiver_error(soap, c.faultString, c.detail, SOAP_FAULT);
        soap->error = SOAP_FAULT;
        soap->errnum = c.errnum;
        std::snprintf(soap->endpoint, sizeof soap->endpoint, "%s", c.contextEndpoint);
        CKvLocalizedException e(agent, -1, nullptr, -1);
        e.OnMessage(L"before");
        e.AssignSoapFault(soap, c.endpoint);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.code(), SOAP_FAULT);
        EXPECT_EQ(e.component, c.component);
        soap_destroy(soap);
        soap_end(soap);
        soap_free(soap);
    }
}

TEST_F(TempDirectory, LocalizedLogFileWritesMessagesAtTheirLevel) {
    CKvLocalizer table;
    table.AddMessage(7115, L"The file %1 cannot be opened.");
    {
        CKvLocalizedLogFile log(&table);
        log.initlog(Path("node.log"), CKvLoggerConfiguration(KvLogInfo, L"%loglevel% %logstring%\n"));
        log.Report(KvLogWarning, 7115, L"a.txt");
        log.Report(KvLogDebug, 7115, L"hidden.txt");
        log.log(KvLogError, std::wstring(L"plain line"));
    }
    EXPECT_EQ(Read("node.log"), "warning \"The file a.txt cannot be opened.\";[7115],%1=\"a.txt\"\n"
                                "error plain line\n");

    // The default binding is the server's message localizer.
    CKvLocalizer* old = GetMessageLocalizer();
    SetMessageLocalizer(&table);
    CKvLocalizedLogFile nodeLog;
    SetMessageLocalizer(old);
    EXPECT_EQ(nodeLog.GetLocalizer(), &table);
}

TEST_F(TempDirectory, DeleteLogFile) {
    CKvLogFile log;
    EXPECT_TRUE(log.DeleteLogFile());  // nothing opened yet
    log.initlog(Path("gone.log"), CKvLoggerConfiguration(KvLogInfo));
    log.log(KvLogError, "a record");
    ASSERT_TRUE(std::filesystem::exists(m_dir / "gone.log"));
    EXPECT_TRUE(log.DeleteLogFile());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "gone.log"));
    EXPECT_TRUE(log.DeleteLogFile());
}

TEST_F(TempDirectory, NodeLogFileNames) {
    const std::wstring dir = Utf8ToWide(m_dir.string());
    EXPECT_EQ(MakeNodeLogFileName(dir, 42), dir + L"/KV0000002a.log");
    EXPECT_EQ(MakeNodeLogFileName(dir + L"/", 0), dir + L"/KV00000000.log");
    EXPECT_EQ(MakeNodeLogFileName(dir, 0xFFFFFFFFu), dir + L"/KVffffffff.log");
    Touch("KV0000002a.log");
    EXPECT_EQ(MakeNodeLogFileName(dir, 42), dir + L"/LV0000002a.log");
    EXPECT_EQ(MakeNodeLogFileName(dir, 43), dir + L"/KV0000002b.log");
    // A directory of that name is taken as well.
    std::filesystem::create_directory(m_dir / "LV0000002a.log");
    EXPECT_EQ(MakeNodeLogFileName(dir, 42), dir + L"/MV0000002a.log");
}

TEST_F(TempDirectory, NodeLogPrefixesWrapAndEnd) {
    const std::wstring dir = Utf8ToWide(m_dir.string());
    // Every prefix from KV up to ZZ taken: the first letter cycles fastest,
    // so ZV is followed by AW, and ZZ by AA.
    std::string prefix = "KV";
    for (;;) {
        Touch(prefix + "00000001.log");
        if (prefix == "ZZ") break;
        if (prefix[0] != 'Z') {
            ++prefix[0];
        } else {
            prefix[0] = 'A';
            ++prefix[1];
        }
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "AW00000001.log"));
    EXPECT_EQ(MakeNodeLogFileName(dir, 1), dir + L"/AA00000001.log");
    // With all 676 names taken there is no free name: an exception, not a hang.
    for (char second = 'A'; second <= 'Z'; ++second)
        for (char first = 'A'; first <= 'Z'; ++first) Touch(std::string{first, second} + "00000001.log");
    try {
        MakeNodeLogFileName(dir, 1);
        FAIL() << "a name was found";
    } catch (const CKvFileException& e) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(EEXIST));
    }
}
