/*
 * Tests the mail client against a small SMTP server that runs in the same process on a loopback
 * port. A test fills a CFastSmtp, names the server with ConnectServer, calls Send and then
 * Disconnect. Meanwhile the listener's thread answers the commands and notes what it was told in
 * an SmtpSession. A session becomes visible only when its connection has ended, so a test
 * disconnects before it calls WaitForSessions. The helpers after the listener take a recorded
 * message apart, so that its headers and body can be compared with what was set.
 */
#include "KvLoopback.h"
#include "corlibw/CFastSmtp.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects six bits per character and puts out a byte whenever eight are there. "QQ==" gives 16
// and 16, so bits is 1040 with count 12; 1040 >> 4 is 65, the letter A, and the four bits left
// over are dropped.
std::string Base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        // Skips the "=" padding and also line breaks, so a body wrapped over several lines decodes
        // in one go.
        if (v < 0) continue;
        // Old bits may run out at the top of the word: at most 13 are still waiting at any time,
        // and the mask below cuts off the rest.
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

// What one SMTP connection carried.
struct SmtpSession {
    std::vector<std::string> commands;  // verbs in order ("EHLO", "MAIL", ...)
    std::string ehloName;
    std::string mailFrom;
    std::vector<std::string> recipients;
    // One entry for each mail, since a connection can carry several. The recipients, by contrast,
    // run on in one list over all mails of the connection.
    std::vector<std::string> messages;  // DATA contents, dot-stuffing undone
    std::string authUser;
    std::string authPassword;
    bool authAccepted = false;
    bool tlsHandshakeSeen = false;
    bool quit = false;
};

// How the listener behaves. The defaults give a server that offers neither login nor TLS and takes
// every recipient.
struct SmtpOptions {
    bool offerAuth = false;
    std::string user;
    std::string password;
    bool offerStartTls = false;
    std::set<std::string> refusedRecipients;
};

// A small SMTP server on 127.0.0.1 (port chosen by the system) that serves
// one connection at a time on its own thread and records what it was told.
class SmtpListener {
public:
    explicit SmtpListener(SmtpOptions options = {}) : m_options(std::move(options)) {
        m_fd = kvtest::ListenOnLoopback(m_port, 8);
        if (m_fd < 0) throw std::runtime_error("cannot listen");
        if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // The thread starts last, when all members exist and the socket already listens, so a
        // client can connect as soon as the constructor returns.
        m_thread = std::thread([this] { Serve(); });
    }

    ~SmtpListener() {
        // The byte in the pipe wakes a poll that is waiting. Nobody reads it out, so each later
        // poll on the pipe returns at once as well, and the thread comes to its end before the
        // descriptors are closed.
        m_stop = true;
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
        ::close(m_fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    unsigned short port() const { return static_cast<unsigned short>(m_port); }

    std::vector<SmtpSession> sessions() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sessions;
    }

    // The sessions once at least count connections have ended (the listener
    // records a session after the client has gone). Gives what there is if
    // that does not happen within a generous safety limit.
    std::vector<SmtpSession> WaitForSessions(size_t count) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before waiting too, so sessions recorded earlier are not missed.
        m_recorded.wait_for(lock, std::chrono::seconds(30), [&] { return m_sessions.size() >= count; });
        return m_sessions;
    }

private:
    // Reads one CRLF line; false at the end of the connection or on stop.
    bool ReadLine(int fd, std::string& buffer, std::string& line) {
        // Bytes received after the line end stay in buffer for the next call, so one buffer has to
        // serve the whole connection. A client may send several lines in one packet.
        for (;;) {
            const size_t eol = buffer.find("\r\n");
            if (eol != std::string::npos) {
                line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                return true;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // A client that stays silent for 20 seconds is treated like one that has gone, which
            // keeps a hanging test from blocking the thread for good.
            if (::poll(fds, 2, 20000) <= 0 || fds[1].revents) return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    static void Reply(int fd, const std::string& text) {
        // MSG_NOSIGNAL turns a write to a client that has gone into an error, which is ignored;
        // otherwise SIGPIPE could end the whole test program.
        const std::string line = text + "\r\n";
        (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }

    // Takes the address out of an argument: "FROM:<a@b> SIZE=1" gives "a@b". An empty pair "<>"
    // and a missing bracket both give an empty text.
    static std::string Between(const std::string& text, char open, char close) {
        const size_t a = text.find(open);
        const size_t b = text.find(close, a == std::string::npos ? 0 : a + 1);
        if (a == std::string::npos || b == std::string::npos) return {};
        return text.substr(a + 1, b - a - 1);
    }

    void Record(const SmtpSession& session) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Notifying under the lock is enough here: a waiter tests the size again once it gets the
        // mutex.
        m_sessions.push_back(session);
        m_recorded.notify_all();
    }

    void Serve() {
        while (!m_stop) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // Waits without a time limit, because the wake pipe ends it. Stopping goes before a
            // client that is waiting to be accepted.
            if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            SmtpSession session;
            Converse(client, session);
            ::close(client);
            // Every accepted connection is recorded, even one that broke off halfway, so tests can
            // also check what was not sent.
            Record(session);
        }
    }

    // Notes the login before judging it, so a test can see what was sent even if it is refused.
    void CheckCredentials(SmtpSession& s, const std::string& user, const std::string& password, int fd) {
        s.authUser = user;
        s.authPassword = password;
        s.authAccepted = user == m_options.user && password == m_options.password;
        Reply(fd,
              s.authAccepted ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication credentials invalid");
    }

    // Runs one connection as a loop over command lines. A branch that needs more input, such as
    // AUTH or DATA, reads those lines itself, so they never show up in commands. Returning ends
    // the connection, and Serve closes the socket.
    void Converse(int fd, SmtpSession& s) {
        std::string buffer, line;
        Reply(fd, "220 listener.test ESMTP ready");
        while (ReadLine(fd, buffer, line)) {
            // A line without a blank is all verb: find gives npos and substr takes the whole line.
            const std::string verb = line.substr(0, line.find(' '));
            std::string upper = verb;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Recorded before the verb is looked at, so unknown commands are listed as well.
            s.commands.push_back(upper);
            const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
            if (upper == "EHLO" || upper == "HELO") {
                s.ehloName = arg;
                Reply(fd, "250-listener.test greets you");
                if (m_options.offerAuth) Reply(fd, "250-AUTH PLAIN LOGIN");
                if (m_options.offerStartTls) Reply(fd, "250-STARTTLS");
                // "250-" announces further lines and "250 " ends the reply, so this line has to
                // come last and go out whatever the options are.
                Reply(fd, "250 8BITMIME");
            } else if (upper == "STARTTLS") {
                Reply(fd, "220 2.0.0 Ready to start TLS");
                // Asks the socket directly and not through ReadLine, as the next bytes are a
                // binary TLS record without line ends. One byte is enough to tell.
                pollfd pfd{fd, POLLIN, 0};
                unsigned char first = 0;
                if (::poll(&pfd, 1, 10000) > 0 && ::recv(fd, &first, 1, 0) == 1) {
                    s.tlsHandshakeSeen = first == 0x16;  // a TLS handshake record
                }
                return;  // this listener speaks no TLS
            } else if (upper == "AUTH") {
                const std::string mech = arg.substr(0, arg.find(' '));
                std::string initial = arg.size() > mech.size() ? arg.substr(mech.size() + 1) : "";
                if (mech == "PLAIN") {
                    // The client may send the credentials on the AUTH line itself or wait for the
                    // empty 334 prompt; both ways are served.
                    if (initial.empty()) {
                        Reply(fd, "334 ");
                        if (!ReadLine(fd, buffer, initial)) return;
                    }
                    const std::string plain = Base64Decode(initial);
                    // The decoded text is an optional identity, a zero byte, the user, a zero byte
                    // and the password. For an empty identity, "ab" and "cd", a is 0 and b is 3:
                    // the user is the 2 characters from 1, the password starts at 4.
                    const size_t a = plain.find('\0');
                    // If no zero byte was found, a + 1 wraps round to 0 and this search fails too,
                    // so one check afterwards covers both.
                    const size_t b = plain.find('\0', a + 1);
                    if (a == std::string::npos || b == std::string::npos) {
                        Reply(fd, "501 malformed");
                        continue;
                    }
                    CheckCredentials(s, plain.substr(a + 1, b - a - 1), plain.substr(b + 1), fd);
                } else if (mech == "LOGIN") {
                    // LOGIN may bring the user on the AUTH line too; then only the password is
                    // prompted for.
                    std::string user = initial, password;
                    if (user.empty()) {
                        Reply(fd, "334 VXNlcm5hbWU6");
                        if (!ReadLine(fd, buffer, user)) return;
                    }
                    Reply(fd, "334 UGFzc3dvcmQ6");
                    if (!ReadLine(fd, buffer, password)) return;
                    CheckCredentials(s, Base64Decode(user), Base64Decode(password), fd);
                } else {
                    Reply(fd, "504 unknown mechanism");
                }
            } else if (upper == "MAIL") {
                s.mailFrom = Between(arg, '<', '>');
                Reply(fd, "250 2.1.0 Ok");
            } else if (upper == "RCPT") {
                const std::string to = Between(arg, '<', '>');
                // A refused address is answered with 550 and left out of recipients, which
                // therefore lists accepted ones only.
                if (m_options.refusedRecipients.count(to)) {
                    Reply(fd, "550 5.1.1 No such user here");
                } else {
                    s.recipients.push_back(to);
                    Reply(fd, "250 2.1.5 Ok");
                }
            } else if (upper == "DATA") {
                Reply(fd, "354 End data with <CR><LF>.<CR><LF>");
                std::string message;
                for (;;) {
                    if (!ReadLine(fd, buffer, line)) return;
                    // The end has to be tested before the extra dot is taken off. A content line
                    // "." arrives as ".." and becomes "." again only below, where it no longer
                    // ends the message.
                    if (line == ".") break;
                    if (!line.empty() && line[0] == '.') line.erase(0, 1);
                    message += line + "\r\n";
                }
                s.messages.push_back(message);
                Reply(fd, "250 2.0.0 Ok: queued");
            } else if (upper == "RSET" || upper == "NOOP") {
                // RSET clears nothing in the session: the record shows all that was said on the
                // connection, not the state of the current mail.
                Reply(fd, "250 2.0.0 Ok");
            } else if (upper == "QUIT") {
                s.quit = true;
                Reply(fd, "221 2.0.0 Bye");
                return;
            } else {
                Reply(fd, "502 5.5.2 Error: command not recognized");
            }
        }
    }

    SmtpOptions m_options;
    int m_fd = -1;
    // The read end is polled by the thread, the write end is used by the destructor.
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_sessions, which the thread fills while the test reads. It is mutable because the
    // const readers lock it too.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::vector<SmtpSession> m_sessions;
};

// The value of a header of a message (first occurrence, folded lines
// joined); empty when absent.
std::string Header(const std::string& message, const std::string& name) {
    // The + 2 keeps the line break of the last header line, so that every line in head ends with
    // one and the searches below find it.
    const std::string head = message.substr(0, message.find("\r\n\r\n") + 2);
    size_t pos = 0;
    while (pos < head.size()) {
        const size_t eol = head.find("\r\n", pos);
        const std::string line = head.substr(pos, eol - pos);
        pos = eol + 2;
        // Compares from the start of the line and includes the colon, so "To" does not match
        // "Reply-To:". Case counts.
        if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
        std::string value = line.substr(name.size() + 1);
        while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t')) {
            const size_t next = head.find("\r\n", pos);
            // The blank that begins a folded line is kept, so the joined value has the spacing of
            // the unfolded one.
            value += head.substr(pos, next - pos);
            pos = next + 2;
        }
        const size_t start = value.find_first_not_of(' ');
        return start == std::string::npos ? "" : value.substr(start);
    }
    return {};
}

std::string Body(const std::string& message) {
    // The first empty line ends the headers; later ones belong to the body.
    const size_t split = message.find("\r\n\r\n");
    return split == std::string::npos ? "" : message.substr(split + 4);
}

// Decodes a header value made of RFC 2047 "B" encoded words.
std::string DecodeWords(const std::string& value) {
    std::string out;
    size_t pos = 0;
    while ((pos = value.find("=?UTF-8?B?", pos)) != std::string::npos) {
        // 10 is the length of the "=?UTF-8?B?" opening, so the search starts in the encoded part.
        const size_t end = value.find("?=", pos + 10);
        // Text outside the encoded words is dropped, such as the blanks that folding puts between
        // them or the address after a sender name. Each word is decoded by itself, since each has
        // its own padding.
        out += Base64Decode(value.substr(pos + 10, end - pos - 10));
        pos = end + 2;
    }
    return out;
}

// Fills in a complete mail that tests then alter. The envelope sender differs from the visible one
// so that a mix-up shows, a recipient's name contains quotes that need escaping, and the body
// mixes both kinds of line end and has a line that begins with a dot.
void FillMail(CFastSmtp& smtp) {
    smtp.SetSenderName(L"Dxr Server");
    smtp.SetSenderEmail(L"server@example.com");
    smtp.SetMailFrom(L"bounces@example.com");
    smtp.SetReplyTo(L"admin@example.com");
    smtp.AddRecipient(L"one@example.com");
    smtp.AddRecipient(L"two@example.com", L"Second \"Admin\"");
    smtp.SetSubject(L"Product state changed");
    smtp.SetMessageBody(L"Line one\nLine two\r\n.hidden dot line\n");
}

}  // namespace

TEST(CFastSmtpTest, SendsEnvelopeHeadersAndBody) {
    SmtpListener listener;
    {
        CFastSmtp smtp;
        FillMail(smtp);
        smtp.ConnectServer(L"127.0.0.1", listener.port());
        smtp.Send();
        // Disconnect sends QUIT and closes the connection, without which the listener would not
        // record the session.
        smtp.Disconnect();
    }
    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    const SmtpSession& s = sessions[0];
    EXPECT_FALSE(s.ehloName.empty());
    EXPECT_EQ(s.mailFrom, "bounces@example.com");
    EXPECT_EQ(s.recipients, (std::vector<std::string>{"one@example.com", "two@example.com"}));
    EXPECT_TRUE(s.quit);
    // No login was set, so the client must not try one.
    EXPECT_EQ(std::count(s.commands.begin(), s.commands.end(), "AUTH"), 0);
    ASSERT_EQ(s.messages.size(), 1u);
    const std::string& m = s.messages[0];
    EXPECT_EQ(Header(m, "From"), "\"Dxr Server\" <server@example.com>");
    EXPECT_EQ(Header(m, "Reply-To"), "<admin@example.com>");
    EXPECT_EQ(Header(m, "To"), "<one@example.com>, \"Second \\\"Admin\\\"\" <two@example.com>");
    EXPECT_EQ(Header(m, "Subject"), "Product state changed");
    EXPECT_EQ(Header(m, "Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_FALSE(Header(m, "Date").empty());
    EXPECT_NE(Header(m, "Message-ID").find("@example.com>"), std::string::npos);
    // Every line end arrives as CRLF, and the leading dot is there exactly once after the stuffing
    // has been undone.
    EXPECT_EQ(Body(m), "Line one\r\nLine two\r\n.hidden dot line\r\n");
}

TEST(CFastSmtpTest, NonAsciiSubjectAndBodyArriveIntact) {
    SmtpListener listener;
    const std::wstring subject =
        L"Fehler: Virenschutz außer Betrieb auf Rechner Größe-Überprüfung — 日本語のテキストも長く続きます";
    const std::wstring body = L"Modul\tStatus\nScanner\tgestört ✓\n";
    CFastSmtp smtp;
    smtp.SetSenderName(L"Zentrale Ü");
    smtp.SetSenderEmail(L"server@example.com");
    smtp.AddRecipient(L"one@example.com");
    smtp.SetSubject(subject);
    smtp.SetMessageBody(body);
    smtp.ConnectServer(L"127.0.0.1", listener.port());
    smtp.Send();
    smtp.Disconnect();

    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].messages.size(), 1u);
    const std::string& m = sessions[0].messages[0];
    // SetMailFrom was not called, so the envelope takes the sender's address.
    EXPECT_EQ(sessions[0].mailFrom, "server@example.com");
    EXPECT_EQ(DecodeWords(Header(m, "Subject")), WideToUtf8(subject));
    // The address in angle brackets is no encoded word, so DecodeWords leaves just the name.
    EXPECT_EQ(DecodeWords(Header(m, "From")), WideToUtf8(L"Zentrale Ü"));
    EXPECT_EQ(Header(m, "Content-Transfer-Encoding"), "base64");
    // The line ends are turned into CRLF before the encoding, as they could not be corrected in
    // the encoded text.
    EXPECT_EQ(Base64Decode(Body(m)), WideToUtf8(L"Modul\tStatus\r\nScanner\tgestört ✓\r\n"));
    // Header lines stay within the limits of the format.
    for (size_t pos = 0, eol; (eol = m.find("\r\n", pos)) != std::string::npos; pos = eol + 2) {
        // The loop passes over the encoded body as well, so its lines have to be wrapped too. The
        // length counts without the line break.
        EXPECT_LE(eol - pos, 998u);
    }
}

TEST(CFastSmtpTest, SeveralMailsShareOneConnectionUntilDisconnect) {
    SmtpListener listener;
    CFastSmtp smtp;
    FillMail(smtp);
    // The port in the server text takes precedence over the argument; with port 1 the mail would
    // not reach the listener.
    smtp.ConnectServer(L"127.0.0.1:" + std::to_wstring(listener.port()), 1);
    smtp.Send();
    // Only the recipients are exchanged. Sender, subject and body stay set and serve for the
    // second mail.
    smtp.ClearRecipients();
    smtp.AddRecipient(L"three@example.com");
    smtp.Send();
    smtp.Disconnect();

    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].messages.size(), 2u);
    // The first two come from the first mail and the third from the second; had ClearRecipients
    // not worked, the first two would appear again.
    EXPECT_EQ(sessions[0].recipients,
              (std::vector<std::string>{"one@example.com", "two@example.com", "three@example.com"}));
    EXPECT_TRUE(sessions[0].quit);
}

TEST(CFastSmtpTest, AuthenticatesWithTheLogin) {
    SmtpOptions options;
    options.offerAuth = true;
    options.user = "mailer";
    // The accented letter is given as its two UTF-8 bytes, the form in which the client has to
    // send the wide password.
    options.password = "s3cr\xc3\xa9t";
    SmtpListener listener(options);

    struct Case {
        const wchar_t* password;
        bool accepted;
    };
    const Case cases[] = {{L"s3cr\u00e9t", true}, {L"wrong-pass", false}};
    for (const Case& c : cases) {
        CFastSmtp smtp;
        FillMail(smtp);
        smtp.SetLogin(L"mailer");
        smtp.SetPassword(c.password);
        // The listener offers no TLS, and by default a login is not sent without it, so this test
        // has to switch TLS off.
        smtp.SetTlsMode(CFastSmtp::TlsMode::Off);
        smtp.ConnectServer(L"127.0.0.1", listener.port(), true);
        if (c.accepted) {
            EXPECT_NO_THROW(smtp.Send());
        } else {
            try {
                smtp.Send();
                ADD_FAILURE() << "a refused login was reported as sent";
            } catch (const Exception& e) {
                // The error text may end up in a log, so it has to name the server but must not
                // contain the password.
                EXPECT_EQ(e.text().find(c.password), std::wstring::npos) << e.what();
                EXPECT_NE(e.text().find(L"127.0.0.1"), std::wstring::npos) << e.what();
                EXPECT_NE(e.code(), 0);
            }
        }
        // Runs after a success and after a failure, so the first connection ends before the second
        // begins and the sessions are in the order of the cases.
        smtp.Disconnect();
    }
    const auto sessions = listener.WaitForSessions(2);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].authAccepted);
    EXPECT_EQ(sessions[0].authUser, "mailer");
    EXPECT_EQ(sessions[0].messages.size(), 1u);
    EXPECT_FALSE(sessions[1].authAccepted);
    EXPECT_TRUE(sessions[1].messages.empty());
}

TEST(CFastSmtpTest, CredentialsNeverTravelInTheClearByDefault) {
    SmtpOptions options;
    options.offerAuth = true;
    options.user = "mailer";
    options.password = "pw";
    SmtpListener listener(options);

    CFastSmtp smtp;
    FillMail(smtp);
    smtp.SetLogin(L"mailer");
    smtp.SetPassword(L"pw");
    smtp.ConnectServer(L"127.0.0.1", listener.port(), true);
    // The server offers AUTH but no STARTTLS. With the default TLS mode, Send has to give up
    // before it sends the login.
    EXPECT_THROW(smtp.Send(), Exception);
    smtp.Disconnect();

    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    // The mail must not go out without the login either, so the commands after the greeting are
    // looked for as well.
    for (const char* verb : {"AUTH", "MAIL", "RCPT", "DATA"}) {
        EXPECT_EQ(std::count(sessions[0].commands.begin(), sessions[0].commands.end(), verb), 0) << verb;
    }
    EXPECT_TRUE(sessions[0].authPassword.empty());
}

TEST(CFastSmtpTest, StartsTlsWhenTheServerOffersIt) {
    SmtpOptions options;
    options.offerStartTls = true;
    SmtpListener listener(options);

    CFastSmtp smtp;
    FillMail(smtp);
    // No TLS mode is set and no login is asked for: the server's offer alone has to make the
    // client switch.
    smtp.ConnectServer(L"127.0.0.1", listener.port());
    // The listener answers STARTTLS but speaks no TLS, so the mail fails after
    // the client began its handshake, and nothing went out in the clear.
    EXPECT_THROW(smtp.Send(), Exception);
    smtp.Disconnect();

    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(std::count(sessions[0].commands.begin(), sessions[0].commands.end(), "STARTTLS"), 1);
    EXPECT_TRUE(sessions[0].tlsHandshakeSeen);
    EXPECT_EQ(std::count(sessions[0].commands.begin(), sessions[0].commands.end(), "MAIL"), 0);
}

TEST(CFastSmtpTest, ARefusedRecipientFailsTheMail) {
    SmtpOptions options;
    // The first recipient is accepted and the second is not, so the client has to stop in the
    // middle of the envelope.
    options.refusedRecipients = {"two@example.com"};
    SmtpListener listener(options);

    CFastSmtp smtp;
    FillMail(smtp);
    smtp.ConnectServer(L"127.0.0.1", listener.port());
    try {
        smtp.Send();
        ADD_FAILURE() << "a refused recipient was reported as sent";
    } catch (const Exception& e) {
        // The server's own reply code has to reach the caller, as it tells why the mail failed.
        EXPECT_NE(e.text().find(L"550"), std::wstring::npos) << e.what();
    }
    smtp.Disconnect();
    const auto sessions = listener.WaitForSessions(1);
    ASSERT_EQ(sessions.size(), 1u);
    // The accepted recipient gets nothing either: one refusal stops the mail before DATA.
    EXPECT_TRUE(sessions[0].messages.empty());
}

TEST(CFastSmtpTest, RefusesIncompleteOrHeaderChangingInput) {
    SmtpListener listener;
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the port is handed over
        // as an argument.
        void (*setup)(CFastSmtp&, unsigned short port);
    };
    const Case cases[] = {
        {"no server", [](CFastSmtp& s, unsigned short) { FillMail(s); }},
        {"no recipient",
         [](CFastSmtp& s, unsigned short port) {
             FillMail(s);
             s.ClearRecipients();
             s.ConnectServer(L"127.0.0.1", port);
         }},
        {"no sender",
         [](CFastSmtp& s, unsigned short port) {
             s.AddRecipient(L"one@example.com");
             s.ConnectServer(L"127.0.0.1", port);
         }},
        {"recipient with a line break",
         [](CFastSmtp& s, unsigned short port) {
             FillMail(s);
             // Put into an RCPT command unchanged, this text would become two command lines and
             // add a recipient of its own.
             s.AddRecipient(L"x@example.com>\r\nRCPT TO:<evil@example.com");
             s.ConnectServer(L"127.0.0.1", port);
         }},
        {"sender with angle brackets",
         [](CFastSmtp& s, unsigned short port) {
             FillMail(s);
             s.SetSenderEmail(L"a@b> SIZE=1");
             // Takes away the valid envelope sender from FillMail, so that the address with the
             // bracket is the one to be used.
             s.SetMailFrom(L"");
             s.ConnectServer(L"127.0.0.1", port);
         }},
    };
    for (const Case& c : cases) {
        CFastSmtp smtp;
        // Runs outside the check: the setters and ConnectServer have to accept the input, and the
        // error must come from Send.
        c.setup(smtp, listener.port());
        EXPECT_THROW(smtp.Send(), Exception) << c.name;
    }

    CFastSmtp smtp;
    // These settings are wrong in themselves, so ConnectServer refuses them at once: a login asked
    // for but not set, an empty name, a URL in place of a host, and a port above 65535.
    EXPECT_THROW(smtp.ConnectServer(L"127.0.0.1", listener.port(), true), Exception) << "auth without login";
    EXPECT_THROW(smtp.ConnectServer(L""), Exception);
    EXPECT_THROW(smtp.ConnectServer(L"smtp://host"), Exception);
    EXPECT_THROW(smtp.ConnectServer(L"host:99999"), Exception);

    // Nothing reached the server beyond, at most, a greeting.
    for (const SmtpSession& s : listener.sessions()) {
        EXPECT_TRUE(s.recipients.empty());
        EXPECT_TRUE(s.messages.empty());
    }
}

TEST(CFastSmtpTest, AnUnreachableServerIsAnError) {
    // A port that was just free: nothing listens there.
    const int port = kvtest::FreeLoopbackPort();
    // Without a usable port number the checks below would say nothing about an unreachable server.
    ASSERT_GT(port, 0);

    CFastSmtp smtp;
    FillMail(smtp);
    // Stands outside the try block, so naming a server that does not answer must not fail yet; the
    // connection error has to come from Send.
    smtp.ConnectServer(L"127.0.0.1", port);
    try {
        smtp.Send();
        ADD_FAILURE() << "sent to nowhere";
    } catch (const Exception& e) {
        // The message names host and port together, so that a wrong setting can be recognised from
        // the error alone.
        EXPECT_NE(e.text().find(L"127.0.0.1:" + std::to_wstring(port)), std::wstring::npos) << e.what();
        EXPECT_NE(e.code(), 0);
    }
}
