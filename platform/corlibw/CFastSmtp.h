#pragma once
// A plain-text mail sent over SMTP (through libcurl): MAIL FROM, one RCPT per
// recipient, DATA; optional STARTTLS and AUTH.
//
// Use: set sender, recipients, subject and body (and the login when the
// server wants one), ConnectServer, Send (any number of times), Disconnect.
// The SMTP connection is opened by the first Send and stays open for further
// mails until Disconnect (or the destructor) ends it with QUIT.
//
// Transport security: with credentials, STARTTLS is required by default, so
// a password never crosses the network in the clear; without credentials,
// STARTTLS is used whenever the server offers it. The server's certificate is
// always verified (against the system's CA store or the file of SetCaFile).
// The password is never logged and never part of an error text.

#include <string>
#include <vector>

class CFastSmtp {
public:
    enum class TlsMode {
        Default,    // Required with credentials, IfOffered without
        IfOffered,  // STARTTLS when the server offers it
        Required,   // STARTTLS or no mail
        Off,        // never; only for a relay on a trusted network
    };

    CFastSmtp();
    ~CFastSmtp();
    CFastSmtp(const CFastSmtp&) = delete;
    CFastSmtp& operator=(const CFastSmtp&) = delete;

    // The display name and address of the From header.
    void SetSenderName(const std::wstring& name);
    void SetSenderEmail(const std::wstring& address);
    // The envelope sender (MAIL FROM); the sender address when not set.
    void SetMailFrom(const std::wstring& address);
    // The Reply-To header; none when empty.
    void SetReplyTo(const std::wstring& address);
    // One more recipient (RCPT TO and the To header); name may be empty.
    void AddRecipient(const std::wstring& address, const std::wstring& name = L"");
    void ClearRecipients();
    void SetSubject(const std::wstring& subject);
    // The body; line ends of any kind are sent as CRLF.
    void SetMessageBody(const std::wstring& body);

    // Credentials for AUTH, used when ConnectServer asks for authentication.
    void SetLogin(const std::wstring& login);
    void SetPassword(const std::wstring& password);
    void SetTlsMode(TlsMode mode) { m_tlsMode = mode; }
    // A PEM file of CA certificates to verify the server with, instead of the
    // system's store; empty for the system's store.
    void SetCaFile(const std::wstring& path) { m_caFile = path; }

    // Chooses the server: a host name or address, optionally with ":port"
    // (which then wins over the port argument). With authenticate, Send logs
    // in with the login and password. Ends a connection that is still open.
    // Throws Exception for an empty or malformed server text and for
    // authentication without a login.
    void ConnectServer(const std::wstring& server, unsigned short port = 25, bool authenticate = false);
    // Sends the mail. Throws Exception when no server was chosen, when the
    // mail lacks a sender or recipients, when an address or name would change
    // the message's headers (line breaks, angle brackets), and when the
    // server refuses any step (the text names the server and gives its reply;
    // the code is libcurl's result code). A recipient that the server refuses
    // fails the whole mail.
    void Send();
    // Ends the connection (QUIT) and forgets the server.
    void Disconnect();

private:
    std::string BuildMessage() const;

    std::wstring m_senderName;
    std::wstring m_senderEmail;
    std::wstring m_mailFrom;
    std::wstring m_replyTo;
    struct Recipient {
        std::wstring address;
        std::wstring name;
    };
    std::vector<Recipient> m_recipients;
    std::wstring m_subject;
    std::wstring m_body;
    std::wstring m_login;
    std::string m_password;  // UTF-8; wiped when replaced or destroyed
    TlsMode m_tlsMode = TlsMode::Default;
    std::wstring m_caFile;

    std::wstring m_host;
    unsigned short m_port = 0;
    bool m_authenticate = false;
    void* m_curl = nullptr;  // the libcurl handle that holds the open connection
};
