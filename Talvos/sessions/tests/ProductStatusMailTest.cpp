// The product-status mail on the real session manager: a product entering
// its error state on a computer mails the accounts that asked for it,
// through the mail sink, and once through an SMTP server that wants STARTTLS
// and a login (python3-aiosmtpd).

#include "ConsoleTestSupport.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CProductStateEMailNotifier.h"
#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"
#include "sessions/CAccountRepository.h"
#include "sessions/CKvSessionManager.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include "CAgentTestInstance.h"
#include "CMailSink.h"
#include "KvCertificate.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;

constexpr uint32_t kProduct = 77;  // not in the repository: shown as "77"

// The search resumes after the whole match, so matches never overlap: "aa" in "aaaa" counts 2, not
// 3. The part must not be empty, because the position would then stop advancing.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The server with mail configured, a computer and the accounts of a case.
class MailServer {
public:
    // Builds the options, then the server. A server that could not start still leaves an object
    // behind, so a test checks server->ok() before it uses the accounts or the tree; the
    // broken-template cases rely on this to read the outcome. The files are placed in the data
    // directory for the start to find.
    explicit MailServer(std::vector<ConfigValue> config, std::vector<std::pair<std::string, std::string>> files = {}) {
        ServerOptions options;
        // The cases work on the session manager directly, so no console interface is needed.
        options.startInterface = false;
        options.config = std::move(config);
        options.dataFiles = std::move(files);
        server = std::make_unique<ConsoleTestServer>(options);
    }

    // Dereferences the manager's container, so it may be called only after server->ok() was
    // asserted.
    CNodeContainer& Nodes() { return *server->Manager().GetNodeContainer(); }

    // Creates the account first, since the rights are attached to its id. They are set on node 0,
    // the same node that AddComputer puts its computers under. Empty rights skip that step and
    // leave the account with whatever the tree gives it by default.
    uint32_t AddAccount(const std::wstring& name, const std::wstring& email, const std::wstring& rights) {
        CUserAccount account;
        account.m_userName = name;
        account.m_email = email;
        const uint32_t id = server->Manager().GetAccountRepository()->AddAccount(account, L"pw-" + name, false);
        if (!rights.empty()) server->SetNodeRights(0, id, rights);
        return id;
    }

    // Puts a computer under node 0 and gives it its module list directly, as if an agent had
    // reported it. An empty list is a case of its own: the mail then has to get the modules from
    // the agent. The host name is the same for each computer and shows up in the mail text as
    // PC1.EXAMPLE.
    uint32_t AddComputer(const std::wstring& displayName, const std::vector<NodeModuleStatus>& modules) {
        const uint32_t id =
            Nodes().AddComputerNode(0, displayName, L"pc1.example", CNodeContainer::kNoNode, L"", false);
        // An ASSERT macro returns without a value and so cannot stand in a function that returns
        // an id; the exception ends the test instead.
        if (id == CNodeContainer::kNoNode) throw std::runtime_error("the computer was not added");
        // Held until the return, so the node cannot change or go away between the lookup and the
        // write through the plain pointer.
        CriticalSectionLock tree(Nodes().GetTreeLock());
        auto* computer = static_cast<CComputerNode*>(Nodes().FindNode(id));
        computer->SetStatusInfo({}, modules);
        return id;
    }

    // Waits until the global executor has run what was queued: with its one
    // worker, a job added now runs after all of them.
    void Drain() {
        // The marker proves something only with a single worker: with two, it could run while a
        // mail is still being sent. SinkConfig and the STARTTLS test's own list therefore both set
        // the thread count to 1. The ASSERTs here leave only Drain, not the calling test, which
        // goes on to its own checks.
        CJobExecutor* executor = GetJobExecutor();
        ASSERT_NE(executor, nullptr);
        std::atomic<bool> done{false};
        struct Mark : CJobBase {
            explicit Mark(std::atomic<bool>& flag) : flag(flag) {}
            void Run() override { flag = true; }
            std::atomic<bool>& flag;
        };
        executor->AddJob(new Mark(done));
        ASSERT_TRUE(WaitFor([&] { return done.load(); }, 60s));
    }

    // Held by pointer because the options must be filled in the constructor's body before the
    // server can be built from them.
    std::unique_ptr<ConsoleTestServer> server;
};

// The smtp_server entry must stay first: two tests change config[0].value to clear the server or
// to point it at a dead port. Further settings may be appended behind the others.
std::vector<ConfigValue> SinkConfig(const CMailSink& sink) {
    return {{L"communication", L"smtp_server", Utf8ToWide(sink.Address())},
            {L"communication", L"smtp_from", L"talvos@example.org"},
            {L"communication", L"smtp_login_required", L"false"},
            // One worker: the mails of a test go out in order.
            {L"server.general", L"global_threads_count", L"1"},
            {L"server.general", L"global_threads_static", L"true"}};
}

// Two modules of the product under test with one of product 78 between them, so a mail has to pick
// by product and not by position. The expected mail shows how the numbers are rendered: Scanner's
// 1, 1 as "OK" and "running", Guard's 2, 2 as "not OK" and "not running".
const std::vector<NodeModuleStatus> kModules = {
    {L"Scanner", 1, 1, L"", kProduct}, {L"Other", 1, 1, L"", kProduct + 1}, {L"Guard", 2, 2, L"stopped", kProduct}};

// Of four accounts only alice and bob have both an address and the notification right; carol lacks
// the first, dave the second. With one worker their mails arrive in the order in which the
// accounts were added, which the checks by index depend on.
TEST(ProductStatusMail, EnteringTheErrorStateMailsEveryAccountThatAskedForIt) {
    CMailSink sink;
    // Declared after the sink and therefore destroyed before it, so the sink's address stays valid
    // for as long as the server may send.
    MailServer mail(SinkConfig(sink));
    ASSERT_TRUE(mail.server->ok()) << mail.server->error();
    mail.AddAccount(L"alice", L"alice@example.org", L"PRODUCTCHANGENOTIFY");
    mail.AddAccount(L"bob", L"bob@example.org", L"PRODUCTCHANGENOTIFY,BROWSE_NODES");
    mail.AddAccount(L"carol", L"", L"PRODUCTCHANGENOTIFY");          // no address
    mail.AddAccount(L"dave", L"dave@example.org", L"BROWSE_NODES");  // no right
    const uint32_t computer = mail.AddComputer(L"PC-One", kModules);

    // The return value tells whether the state changed, and only a change causes mail.
    ASSERT_TRUE(mail.Nodes().SetProductState(computer, kProduct, true));
    mail.Drain();
    const std::vector<CSinkMail> mails = sink.WaitForMails(2);
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(sink.Connections(), 2u);  // one connection per recipient
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"alice@example.org"});
    EXPECT_EQ(mails[1].recipients, std::vector<std::string>{"bob@example.org"});
    const std::string& data = mails[0].data;
    EXPECT_EQ(mails[0].from, "talvos@example.org");
    EXPECT_NE(data.find("Subject: 77 on PC-One reports an error\n"), std::string::npos) << data;
    EXPECT_NE(data.find("Reply-To: <talvos@example.org>"), std::string::npos) << data;
    // The title row, an empty line, the product's own modules padded to
    // their columns' widths + 2.
    EXPECT_NE(data.find("The state of 77 on the computer PC-One (PC1.EXAMPLE) has changed.\n"), std::string::npos)
        << data;
    // Column widths follow the longest cell plus 2. "Scanner" has 7 characters, so the first
    // column takes 9; "not running" has 11, so the third takes 13. Guard's "stopped" makes the
    // last one 9 wide, and Scanner's empty cell there is filled with 9 blanks.
    EXPECT_NE(data.find("Module   Version  Status       State    \n"
                        "\n"
                        "Scanner  OK       running               \n"
                        "Guard    not OK   not running  stopped  \n"),
              std::string::npos)
        << data;
    // This module belongs to product 78, whose state did not change.
    EXPECT_EQ(data.find("Other"), std::string::npos);

    // Leaving it: the other subject; the same state again mails nothing.
    ASSERT_TRUE(mail.Nodes().SetProductState(computer, kProduct, false));
    // The product has already left the error state, so this call reports no change.
    EXPECT_FALSE(mail.Nodes().SetProductState(computer, kProduct, false));
    mail.Drain();
    // The sink's list keeps the earlier mails: 2 for entering plus 2 for leaving make 4, and the
    // leaving ones start at index 2. Had the repeated call mailed too, there would be 6.
    const std::vector<CSinkMail> after = sink.WaitForMails(4);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NE(after[2].data.find("Subject: 77 on PC-One is working again\n"), std::string::npos) << after[2].data;
}

// Two ways to send nothing, told apart by the log: without a server the notifier says that it is
// off, while with a server and no interested account it stays silent.
TEST(ProductStatusMail, NoRecipientOrNoServerQueuesNoJob) {
    struct Case {
        const char* name;
        bool withServer;
        const wchar_t* rights;
    };
    for (const Case& c :
         {Case{"nobody asked", true, L"BROWSE_NODES"}, Case{"mail off", false, L"PRODUCTCHANGENOTIFY"}}) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so the connection count starts at zero.
        CMailSink sink;
        std::vector<ConfigValue> config = SinkConfig(sink);
        // Entry 0 is smtp_server; an empty value switches the mail off.
        if (!c.withServer) config[0].value.clear();
        MailServer mail(config);
        ASSERT_TRUE(mail.server->ok()) << mail.server->error();
        mail.AddAccount(L"alice", L"alice@example.org", c.rights);
        const uint32_t computer = mail.AddComputer(L"PC-One", kModules);
        ASSERT_TRUE(mail.Nodes().SetProductState(computer, kProduct, true));
        // Without this wait the zero below could merely mean that a queued mail had not gone out
        // yet.
        mail.Drain();
        EXPECT_EQ(sink.Connections(), 0u);
        EXPECT_EQ(mail.server->LogContains("Product-status mail is off"), !c.withServer);
    }
}

// How the SMTP server fails alice's mail: it refuses her, it hangs up at her
// address, or nothing listens at all.
enum class SmtpFailure { Refuses, Closes, Absent };

// What one kind of failure must lead to: whether bob still gets his mail, and how many failure
// lines the log holds. When only alice's address fails there is 1 line; when no server answers,
// both recipients fail and there are 2.
struct FailureCase {
    const char* name;
    SmtpFailure failure;
    bool bobMailed;
    size_t failureLines;
};

// Alice is added before bob, so her mail is tried first and her failure is what could keep bob's
// from going out.
TEST(ProductStatusMail, AFailedRecipientIsLoggedOnceAndTheOthersAreStillMailed) {
    const FailureCase cases[] = {
        {"Refuses", SmtpFailure::Refuses, true, 1},
        {"Closes", SmtpFailure::Closes, true, 1},
        {"Absent", SmtpFailure::Absent, false, 2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMailSink sink;
        std::vector<ConfigValue> config = SinkConfig(sink);
        // A socket bound but not listening: every connection to it is refused.
        int absentFd = -1;
        if (c.failure == SmtpFailure::Refuses) sink.RefuseRecipient("alice@example.org");
        if (c.failure == SmtpFailure::Closes) sink.DropOnRecipient("alice@example.org");
        if (c.failure == SmtpFailure::Absent) {
            // The descriptor stays open for the whole case, which keeps the port taken, so no
            // other process can start listening there.
            absentFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(absentFd, 0);
            // Port 0 lets the kernel choose a free port at bind; getsockname then reads back which
            // one it was.
            sockaddr_in address = kvtest::LoopbackAddress(0);
            socklen_t length = sizeof address;
            ASSERT_EQ(::bind(absentFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::getsockname(absentFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
            // The port comes back in network byte order and has to be converted before it is
            // written as text.
            config[0].value = L"127.0.0.1:" + std::to_wstring(ntohs(address.sin_port));
        }
        {
            // The inner scope ends the server before the socket that reserves the port is closed.
            MailServer mail(config);
            ASSERT_TRUE(mail.server->ok()) << mail.server->error();
            mail.AddAccount(L"alice", L"alice@example.org", L"PRODUCTCHANGENOTIFY");
            mail.AddAccount(L"bob", L"bob@example.org", L"PRODUCTCHANGENOTIFY");
            const uint32_t computer = mail.AddComputer(L"PC-One", kModules);
            ASSERT_TRUE(mail.Nodes().SetProductState(computer, kProduct, true));
            mail.Drain();
            // In the Absent case the server was pointed away from the sink, so nothing may arrive
            // there.
            const std::vector<CSinkMail> mails = sink.WaitForMails(c.bobMailed ? 1 : 0);
            if (c.bobMailed) {
                ASSERT_EQ(mails.size(), 1u);
                EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"bob@example.org"});
            } else {
                EXPECT_TRUE(mails.empty());
            }
            const std::string log = mail.server->Log();
            // One line for each failed recipient: a failure logged twice, or not at all, breaks
            // the count.
            EXPECT_EQ(Count(log, ";[7542]"), c.failureLines) << log;
            EXPECT_NE(log.find("alice@example.org"), std::string::npos);
            // Bob's address may appear in the log only if his own mail failed.
            EXPECT_EQ(log.find("bob@example.org") != std::string::npos, !c.bobMailed) << log;
            EXPECT_NE(log.find("PC-One"), std::string::npos);
        }
        // Still -1 in the two cases that use the sink.
        if (absentFd >= 0) ::close(absentFd);
    }
}

// The first computer has no modules in the tree and no agent behind its host name, so the text of
// the failed query takes the table's place. The second has modules, and its name needs an encoded
// subject.
TEST(ProductStatusMail, WithoutModulesInTheTreeTheAgentIsAskedAndItsFailureIsTheModuleList) {
    CMailSink sink;
    MailServer mail(SinkConfig(sink));
    ASSERT_TRUE(mail.server->ok()) << mail.server->error();
    mail.AddAccount(L"alice", L"alice@example.org", L"PRODUCTCHANGENOTIFY");
    // A name from an import may hold a line break: it must not start a
    // header of its own.
    const uint32_t injected = mail.AddComputer(L"PC\r\nBcc: evil@example.org", {});
    const uint32_t umlaut = mail.AddComputer(L"B\u00fcro", kModules);
    ASSERT_TRUE(mail.Nodes().SetProductState(injected, kProduct, true));
    ASSERT_TRUE(mail.Nodes().SetProductState(umlaut, kProduct, true));
    mail.Drain();
    const std::vector<CSinkMail> mails = sink.WaitForMails(2);
    ASSERT_EQ(mails.size(), 2u);
    // Only the part before the first blank line is searched, since the body may well repeat the
    // computer's name.
    for (const CSinkMail& m : mails) {
        EXPECT_EQ(m.recipients, std::vector<std::string>{"alice@example.org"});
        const std::string headers = m.data.substr(0, m.data.find("\n\n"));
        EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << m.data;
    }
    // The carriage return and the line feed each become one blank, hence the two blanks after
    // "PC". The rest of the name stays in the subject as plain text.
    EXPECT_NE(mails[0].data.find("Subject: 77 on PC  Bcc: evil@example.org reports an error\n"), std::string::npos)
        << mails[0].data;
    // The module list is the failure's text: the agent could not be asked.
    EXPECT_NE(mails[0].data.find("The module list could not be read: "), std::string::npos) << mails[0].data;
    // The failure text replaces the table, heading row included.
    EXPECT_EQ(mails[0].data.find("Module   Version"), std::string::npos);
    // A subject that is not plain ASCII is encoded.
    EXPECT_NE(mails[1].data.find("Subject: =?UTF-8?"), std::string::npos) << mails[1].data;
}

// The tree knows the computer but not its modules, so the notifier has to reach the running agent.
// For that the address, the agent port and the GUID must all match the agent started here, and the
// product must be the fixture's 101 instead of kProduct.
TEST(ProductStatusMail, WithoutModulesInTheTreeTheRealAgentGivesThem) {
    const std::string guid = "6f1c2a52-8d3e-4b7a-9c1d-2e3f4a5b6c7d";
    CAgentTestInstance agent(guid);
    agent.AddFixturePlugin();  // product 101 with one module
    ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
    CMailSink sink;
    std::vector<ConfigValue> config = SinkConfig(sink);
    // Tells the server on which port this agent listens.
    config.push_back({L"server.communication", L"agentport", std::to_wstring(agent.Port())});
    MailServer mail(config);
    ASSERT_TRUE(mail.server->ok()) << mail.server->error();
    mail.AddAccount(L"alice", L"alice@example.org", L"PRODUCTCHANGENOTIFY");
    // Added directly because the AddComputer helper sets a host name that does not lead to the
    // agent, and a module list, which would make the query needless.
    const uint32_t computer =
        mail.Nodes().AddComputerNode(0, L"Agent-PC", L"127.0.0.1", CNodeContainer::kNoNode, L"", false);
    ASSERT_NE(computer, CNodeContainer::kNoNode);
    ASSERT_TRUE(mail.Nodes().SetComputerUUID(computer, Utf8ToWide(guid)));
    ASSERT_TRUE(mail.Nodes().SetProductState(computer, 101, true));
    mail.Drain();
    const std::vector<CSinkMail> mails = sink.WaitForMails(1);
    // In the table below, "fixture-main.so" has 15 characters and "not available" 13, which makes
    // those columns 17 and 15 wide.
    ASSERT_EQ(mails.size(), 1u);
    // The fixture's module as the agent reports it: error state 0, running,
    // details "running".
    EXPECT_NE(mails[0].data.find("Module           Version        Status   State    \n"
                                 "\n"
                                 "fixture-main.so  not available  running  running  \n"),
              std::string::npos)
        << mails[0].data;
}

TEST(ProductStatusMail, TheDefaultTemplateIsCopiedAndATemplateWithoutASectionStopsTheStart) {
    {
        // The block ends this server before the next ones start, as they all use the same data
        // directory.
        CMailSink sink;
        MailServer mail(SinkConfig(sink));
        ASSERT_TRUE(mail.server->ok()) << mail.server->error();
        EXPECT_EQ(shelltest::ReadFile(ConsoleTestServer::DataDir() / "mail_template_productstatus.txt"),
                  CProductStateEMailNotifier::DefaultTemplateText());
    }
    // Each text is paired with the section that the log must name as missing. The first has
    // SUBJECT_OK and BODY but not SUBJECT_NOTOK; the second has no section at all, so the first
    // one looked for is named.
    const std::pair<const char*, const char*> broken[] = {{"[SUBJECT_OK]\nok\n[BODY]\nbody\n", "SUBJECT_NOTOK"},
                                                          {"\x01\x02\xff binary", "SUBJECT_OK"}};
    for (const auto& [text, section] : broken) {
        CMailSink sink;
        MailServer mail(SinkConfig(sink), {{"mail_template_productstatus.txt", text}});
        EXPECT_FALSE(mail.server->ok());
        // Read from the log file itself, since this server did not start.
        const std::string log = shelltest::ReadFile(ConsoleTestServer::LogFile());
        EXPECT_NE(log.find("7640"), std::string::npos) << log;
        // The section's name is the message's second parameter, and the template's full path must
        // be in the log as well.
        EXPECT_NE(log.find(std::string("%2=\"") + section + "\""), std::string::npos) << log;
        EXPECT_NE(log.find((ConsoleTestServer::DataDir() / "mail_template_productstatus.txt").string()),
                  std::string::npos)
            << log;
    }
}

// An SMTP server that wants STARTTLS before AUTH: python3-aiosmtpd.
const char kSmtpScript[] = R"PY(
import pathlib, ssl, sys, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
port, cert, key, out, user, password = sys.argv[1:7]
out = pathlib.Path(out)
class Handler:
    async def handle_DATA(self, server, session, envelope):
        n = len(list(out.glob('mail-*')))
        (out / ('mail-%d.txt' % n)).write_bytes(envelope.original_content or b'')
        return '250 OK'
def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    with open(out / 'auth.txt', 'a') as f:
        f.write('%s %s %s\n' % (mechanism, auth_data.login.decode(), ok))
    return AuthResult(success=ok)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
controller = Controller(Handler(), hostname='127.0.0.1', port=int(port), tls_context=context,
                        require_starttls=True, authenticator=authenticator, auth_require_tls=True)
controller.start()
(out / 'ready').write_text('1')
threading.Event().wait()
)PY";

// Runs a separate Python process as the mail server. The files it writes are the test's only view
// of it: "ready" once it listens, one line in auth.txt for each login, and a numbered file for
// each mail.
TEST(ProductStatusMail, ALoginGoesThroughStartTlsAndAuth) {
    // Debian's interpreter, which the package installs into (not another one first on PATH).
    if (std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0) {  // NOLINT(cert-env33-c)
        GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps.sh installs it)";
    }
    shelltest::TempDir dir;
    fs::path serverPem, certificate;
    // The certificate is self-signed, so the same file serves both as the server's certificate and
    // as the smtp_ca_file against which the client verifies it.
    ASSERT_TRUE(kvtest::MakeSelfSignedCertificate(dir / "tls", "", serverPem, certificate));
    shelltest::WriteFile(dir / "smtp.py", kSmtpScript);
    fs::create_directories(dir / "out");
    const int port = kvtest::FreeLoopbackPort();
    // The arguments must keep the order in which the script unpacks them: port, certificate, key,
    // output directory, user, password.
    sessiontest::ChildProcess smtp({"/usr/bin/python3", (dir / "smtp.py").string(), std::to_string(port),
                                    certificate.string(), (dir / "tls" / "key.pem").string(), (dir / "out").string(),
                                    "mailer", "s3cret pass"},
                                   {});
    // Also ends when the process exits, so a script that fails at its start does not use up the
    // full minute; the next check then tells the two outcomes apart.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "out" / "ready") || !smtp.Running(); }, 60s));
    ASSERT_TRUE(smtp.Running());

    // Does not use SinkConfig, which turns the login off. The password is stored in the form
    // EncodeStringA gives it, while the script compares the plain text, so a successful login also
    // shows that the server decoded it.
    MailServer mail({{L"server.general", L"global_threads_count", L"1"},
                     {L"server.general", L"global_threads_static", L"true"},
                     {L"communication", L"smtp_server", L"127.0.0.1:" + std::to_wstring(port)},
                     {L"communication", L"smtp_from", L"talvos@example.org"},
                     {L"communication", L"smtp_login", L"mailer"},
                     {L"communication", L"smtp_password", Utf8ToWide(EncodeStringA("s3cret pass"))},
                     {L"communication", L"smtp_ca_file", Utf8ToWide(certificate.string())}});
    ASSERT_TRUE(mail.server->ok()) << mail.server->error();
    mail.AddAccount(L"alice", L"alice@example.org", L"PRODUCTCHANGENOTIFY");
    const uint32_t computer = mail.AddComputer(L"PC-One", kModules);
    ASSERT_TRUE(mail.Nodes().SetProductState(computer, kProduct, true));
    mail.Drain();
    // The script numbers a mail by the files already there, so the first one is mail-0.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "out" / "mail-0.txt"); }, 60s)) << mail.server->Log();
    EXPECT_NE(shelltest::ReadFile(dir / "out" / "mail-0.txt").find("Subject: 77 on PC-One reports an error"),
              std::string::npos);
    // A line holds the mechanism, the login and the result; "mailer True" means that both name and
    // password matched.
    const std::string auth = shelltest::ReadFile(dir / "out" / "auth.txt");
    EXPECT_NE(auth.find("mailer True"), std::string::npos) << auth;
    // The configuration held no smtp_login_required: it is written as "true".
    EXPECT_EQ(mail.server->Manager().GetServerConfig().find_value(L"communication", L"smtp_login_required"), L"true");
    // The script waits forever after its start and ends only by a signal.
    smtp.Signal(SIGTERM);
}

}  // namespace
