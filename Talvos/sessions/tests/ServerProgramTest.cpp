// The server program on loopback: start, both listeners, the answers of the
// operations it serves so far, and the stop on SIGTERM.

#include "ServerTestSupport.h"

#include "CScopedEnv.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace sessiontest;

// A missing part gives npos, which is larger than any real position, so comparing two results with
// EXPECT_LT also fails when the first text is absent.
size_t Find(const std::string& text, const std::string& part) { return text.find(part); }

// A connection to 127.0.0.1:port that sends nothing; -1 on failure.
int ConnectIdle(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Bounds the later recv on this socket to ten seconds. If the server left the connection open,
    // recv would return -1 and the check for 0 would fail instead of blocking the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connect closes the descriptor before returning, so callers own a descriptor only
    // when the result is zero or more.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes one server through its whole life: start, log lines, one request per case, two idle
// connections, SIGTERM. The steps share the process, so a request that ended it shows up in the
// Running() check and not in some later step.
TEST(ServerProgram, StartsServesBothPortsAndStopsOnSigterm) {
    ServerInstance instance;
    RunningServer server(instance);
    ASSERT_TRUE(server.started()) << instance.Log();

    const std::string log = instance.Log();
    // The module versions of this build head the log, then the start.
    for (const char* module : {"info talvos.exe: 6.", "info corlibw.dll: 6.", "info EnterpriseSoap.dll: 6."})
        EXPECT_NE(Find(log, module), std::string::npos) << module << "\n" << log;
    EXPECT_NE(Find(log, "info \"The server has started.\";[1001]"), std::string::npos) << log;
    EXPECT_NE(Find(log, ";[5009]"), std::string::npos) << log;
    EXPECT_NE(Find(log, ";[5002]"), std::string::npos) << log;

    struct Case {
        const char* what;
        bool async;
        std::string body;
        // Each listed part must occur somewhere in the answer; their order is not checked.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"InitServer2 is refused with message 7745",
         false,
         "<InitServer2><szUserName>admin</szUserName><szUserPassword>x</szUserPassword></InitServer2>",
         {"<faultcode>SOAP-ENV:Server</faultcode>", ";[7745]</faultstring>", "<errorcode>-1</errorcode>"}},
        {"InitServer is refused with message 7745",
         false,
         "<InitServer><szUserName>admin</szUserName><szUserPassword>x</szUserPassword></InitServer>",
         {";[7745]</faultstring>", "<errorcode>-1</errorcode>"}},
        {"the asynchronous port serves the same operations",
         true,
         "<InitServer2><szUserName>a</szUserName><szUserPassword>b</szUserPassword></InitServer2>",
         {";[7745]</faultstring>", "<errorcode>-1</errorcode>"}},
        {"an agent operation is not served",
         false,
         "<Agent:ping/>",
         {"<faultcode>SOAP-ENV:Client</faultcode>", "Agent:ping", "<errorcode>12</errorcode>"}},
        {"an agent operation is not served on the asynchronous port",
         true,
         "<Agent:ping/>",
         {"Agent:ping", "<errorcode>12</errorcode>"}},
        {"a console operation on a connection that never logged in",
         false,
         "<GetServerVersionInfo/>",
         {";[1008]</faultstring>", "<errorcode>5</errorcode>"}},
        {"an element that names no operation", false, "<NoSuchOperation/>", {"SOAP-ENV:Fault>", "NoSuchOperation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // PostHttp opens a new connection for each call, so no case can profit from a login or
        // leftover state of the case before it.
        const std::string answer = PostHttp(c.async ? server.asyncPort() : server.syncPort(), Envelope(c.body));
        // rfind with position 0 can match only at the very start, so this tests the status line
        // alone. All the cases expect a fault, which comes with status 500; an empty answer from a
        // failed connection is caught here too.
        EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer;
        for (const std::string& part : c.expected)
            EXPECT_NE(Find(answer, part), std::string::npos) << part << "\n" << answer;
    }
    // None of those requests ended the server.
    EXPECT_TRUE(server.process().Running());

    // Connections that stay open without a request (as a console keeps
    // them) do not hold the stop up: their dispatchers are ended.
    const int idleSync = ConnectIdle(server.syncPort());
    const int idleAsync = ConnectIdle(server.asyncPort());
    ASSERT_GE(idleSync, 0);
    ASSERT_GE(idleAsync, 0);
    // Once a later connection to the same port is answered, the idle one was
    // accepted and handed to a dispatcher of its own.
    for (const int port : {server.syncPort(), server.asyncPort()})
        ASSERT_NE(PostHttp(port, Envelope("<Agent:ping/>")).find("<errorcode>12</errorcode>"), std::string::npos);

    server.process().Signal(SIGTERM);
    // An empty result means the process was still running when the limit ran out, so has_value()
    // must be asserted before the code is dereferenced.
    const std::optional<int> code = server.process().WaitExit(kStopLimit);
    ASSERT_TRUE(code.has_value()) << "no exit after SIGTERM\n" << instance.Log();
    // Zero shows that the program handled the signal and left by itself. Had SIGTERM simply killed
    // it, the code would be 128 + 15 = 143.
    EXPECT_EQ(*code, 0) << instance.Log();
    const std::string after = instance.Log();
    const size_t started = Find(after, ";[1001]");
    const size_t stopped = Find(after, "info \"The server has stopped.\";[1002]");
    // stopped must be known to exist before the comparison: as npos it would be larger than any
    // start position and the order check would pass without a stop line.
    ASSERT_NE(stopped, std::string::npos) << after;
    EXPECT_LT(started, stopped);
    EXPECT_EQ(Find(after, "critical"), std::string::npos) << after;
    // The stop saves the server settings.
    EXPECT_NE(Find(ReadIniText(instance.DataDir() / "talvos.ini"), "NodeSaveInterval=1800"), std::string::npos);
    EXPECT_FALSE(CanConnect(server.syncPort()));
    EXPECT_FALSE(CanConnect(server.asyncPort()));
    for (const int fd : {idleSync, idleAsync}) {
        char byte;
        // recv returns 0 only for an orderly end of the stream. A timeout or a reset connection
        // gives -1 and fails the check.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closed the idle connection";
        ::close(fd);
    }
}

// The instance's registry file reaches the program even when the test
// process names another one (as the in-process fixtures set it): the program
// works on its own instance, never on the other.
TEST(ServerProgram, TheInstanceRegistryWinsOverTheTestProcessOwn) {
    ServerInstance other;
    ServerInstance instance;
    const std::string otherRegistry = (other.root() / "registry.ini").string();
    // ChildProcess drops an inherited variable when the instance's Environment() supplies one of
    // the same name. The program started by Configure must therefore see the registry of instance,
    // although this process names the one of other.
    const CScopedEnv elsewhere("ORLANI_REGISTRY", otherRegistry);
    const int base = FreeLoopbackPortPair();
    // Zero means that no usable pair of ports was found, and the test cannot go on without one.
    ASSERT_NE(0, base);
    ASSERT_TRUE(instance.Configure(base, base + 1));
    EXPECT_TRUE(fs::exists(instance.ConfigFile()));
    // Finding the chosen port in this instance's file proves that the run wrote here, which the
    // missing file of the other instance alone would not show.
    EXPECT_NE(std::string::npos, shelltest::ReadFile(instance.ConfigFile()).find(std::to_string(base)));
    EXPECT_FALSE(fs::exists(other.ConfigFile())) << "the program wrote into the other instance";
}

TEST(ServerProgram, RefusesToStartWithoutItsOwnMessageFile) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(const fs::path& file);
    };
    const Case cases[] = {
        {"one character of a text changed",
         [](const fs::path& file) {
             std::string text = shelltest::ReadFile(file);
             const size_t at = text.find("The server has started.");
             // A failed assertion inside the lambda leaves the lambda only. The file then stays
             // unchanged, the test goes on, and the failure is already recorded.
             ASSERT_NE(at, std::string::npos);
             text[at] = 't';    // "the server has started."
             fs::remove(file);  // the copy is read-only when the source is
             shelltest::WriteFile(file, text);
         }},
        {"a well-formed record added",
         [](const fs::path& file) {
             std::string text = shelltest::ReadFile(file);
             fs::remove(file);
             shelltest::WriteFile(file, text + "[TEXT][M64999], 64999, \"An added message.\"\n");
         }},
        {"the file missing", [](const fs::path& file) { fs::remove(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerInstance instance;
        // The change is made before Configure, so the assertion on Configure also shows that the
        // command line runs that set ports and account still succeed with an altered or missing
        // message file. Only the normal start is refused.
        c.change(instance.MessageFile());
        const int base = FreeLoopbackPortPair();
        ASSERT_TRUE(instance.Configure(base, base + 1));
        // The program has to end by itself. If it kept running, RunToEnd would return no value at
        // the limit and kill the child.
        const std::optional<int> code = RunToEnd({KV_TALVOS_PROGRAM}, instance.Environment(), kStartLimit);
        ASSERT_TRUE(code.has_value()) << instance.Log();
        EXPECT_EQ(*code, 1);
        const std::string log = instance.Log();
        EXPECT_NE(Find(log, "critical Message File " + instance.MessageFile().string() + " not found or modified."),
                  std::string::npos)
            << log;
        EXPECT_NE(Find(log, "CKvCriticalException with code 30011"), std::string::npos) << log;
        EXPECT_EQ(Find(log, ";[1001]"), std::string::npos) << log;
        EXPECT_EQ(Find(log, ";[5009]"), std::string::npos) << log;
    }
}

TEST(ServerProgram, TakesTheConfiguredLogSettingsAtStart) {
    struct Case {
        const char* what;
        std::wstring level;
        std::wstring format;
        std::string startLine;  // empty: the start is not logged at that level
    };
    // The format holds a backslash and an n as two characters, while the expected line has real
    // newlines, so the program must translate the escape. The leading newline also pins the match
    // to the start of a log line, so that a line with a longer prefix does not match.
    const Case cases[] = {
        {"a format of its own", L"info", L"%loglevel%|%logstring%\\n", "\ninfo|\"The server has started.\";[1001]\n"},
        {"a level above info", L"warning", L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerInstance instance;
        const int base = FreeLoopbackPortPair();
        ASSERT_TRUE(instance.Configure(base, base + 1));
        // These settings are written once Configure has succeeded. The RunningServer constructor
        // then runs Configure again with its own ports, so the values must also survive that
        // second change of the configuration.
        instance.SetConfigValue(L"general", L"log_level", c.level);
        instance.SetConfigValue(L"general", L"log_format_string", c.format);
        RunningServer server(instance);
        ASSERT_TRUE(server.started()) << instance.Log();
        server.process().Signal(SIGTERM);
        // Comparing with an optional of 0 covers two failures at once: no exit within the limit,
        // and an exit with another code.
        ASSERT_EQ(server.process().WaitExit(kStopLimit), std::optional<int>(0)) << instance.Log();
        const std::string log = instance.Log();
        if (c.startLine.empty()) {
            EXPECT_EQ(Find(log, ";[1001]"), std::string::npos) << log;
            EXPECT_EQ(Find(log, ";[1002]"), std::string::npos) << log;
        } else {
            EXPECT_NE(Find(log, c.startLine), std::string::npos) << log;
        }
        // The lines before the start keep the program's own format.
        EXPECT_NE(Find(log, "] info talvos.exe: "), std::string::npos) << log;
    }
}

TEST(ServerProgram, DoesNotStartWhenOneOfItsPortsIsTaken) {
    struct Case {
        const char* what;
        bool asyncTaken;
        bool viaStartVerb;
    };
    const Case cases[] = {
        {"the synchronous port", false, false},
        {"the asynchronous port", true, false},
        {"the synchronous port, started with --start", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerInstance instance;
        // The port is held by the test while the server starts.
        int taken = 0;
        // Port 0 goes in and the port that is now held comes back in taken. The socket stays open
        // until the program has ended, so the bind inside the server must fail.
        const int holder = kvtest::ListenOnLoopback(taken, 1);
        ASSERT_GE(holder, 0);
        // Picked while the other port is already held, so the two differ and only one of the
        // server's listeners meets an obstacle.
        const int free = FreeLoopbackPort();
        ASSERT_TRUE(c.asyncTaken ? instance.Configure(free, taken) : instance.Configure(taken, free));

        std::vector<std::string> argv = {KV_TALVOS_PROGRAM};
        if (c.viaStartVerb) argv.push_back("--start");
        const std::optional<int> code = RunToEnd(argv, instance.Environment(), kStartLimit);
        ::close(holder);
        ASSERT_TRUE(code.has_value()) << instance.Log();
        EXPECT_NE(*code, 0);
        // Started directly, the program must return exactly 1. With --start only a code other than
        // 0 is required.
        if (!c.viaStartVerb) {
            EXPECT_EQ(*code, 1);
        }
        const std::string log = instance.Log();
        EXPECT_NE(Find(log, "critical Cannot listen on 127.0.0.1 port " + std::to_string(taken)), std::string::npos)
            << log;
        // The stop after the failure still runs in order, and nothing is
        // left listening.
        EXPECT_TRUE(WaitFor([&] { return Find(instance.Log(), ";[1002]") != std::string::npos; }, kStopLimit))
            << instance.Log();
        // Polled like the log above, because the listener on the free port may be closed slightly
        // later than the awaited process ends, and a single probe could come too early.
        EXPECT_TRUE(WaitFor([&] { return !CanConnect(free); }, kStopLimit));
    }
}

}  // namespace
