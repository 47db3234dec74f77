// smbbrowse <url>: prints the entries of a browse list that Samba's client
// library reads at the URL ("smb://" the workgroups, "smb://<workgroup>" its
// servers), one line each: the entry kind, a tab, the name, a tab, the
// comment. In names and comments "%", tabs, line ends and other control
// characters are written as "%" and two hex digits.
//
// Browse lists exist only in SMB1 (the RAP server enumeration of a NetBIOS
// browse master). The library's protocol setting is process-wide, so the
// server browses through this program: SMB1 is allowed here and nowhere else.
// Lists are read anonymously; no credentials are handed to the library.
//
// Exit codes: 0 the list was read (it may be empty), 1 the library could not
// be set up, 2 the list could not be opened, 3 wrong use.

#include <libsmbclient.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// At most this many entries are printed (the server keeps no more).
constexpr unsigned long kMaxEntries = 100000;

void NoCredentials(SMBCCTX*, const char*, const char*, char*, int, char* user, int userLength, char* password,
                   int passwordLength) {
    if (userLength > 0) user[0] = '\0';
    if (passwordLength > 0) password[0] = '\0';
}

std::string Escape(const char* text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    if (!text) return out;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 0x20 || *c == 0x7F || *c == '%') {
            out += '%';
            out += hex[*c >> 4];
            out += hex[*c & 0x0F];
        } else {
            out += static_cast<char>(*c);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strncmp(argv[1], "smb://", 6) != 0) {
        std::fprintf(stderr, "usage: smbbrowse smb://[workgroup]\n");
        return 3;
    }
    SMBCCTX* context = smbc_new_context();
    if (!context) {
        std::fprintf(stderr, "smbbrowse: no library context: %s\n", std::strerror(errno));
        return 1;
    }
    smbc_setDebug(context, 0);
    smbc_setFunctionAuthDataWithContext(context, NoCredentials);
    smbc_setOptionUseKerberos(context, 0);
    smbc_setOptionProtocols(context, "NT1", "NT1");
    if (!smbc_init_context(context)) {
        std::fprintf(stderr, "smbbrowse: the library could not be set up: %s\n", std::strerror(errno));
        smbc_free_context(context, 0);
        return 1;
    }
    SMBCFILE* directory = smbc_getFunctionOpendir(context)(context, argv[1]);
    if (!directory) {
        std::fprintf(stderr, "smbbrowse: no browse list at %s: %s\n", argv[1], std::strerror(errno));
        smbc_free_context(context, 1);
        return 2;
    }
    smbc_readdir_fn readdir = smbc_getFunctionReaddir(context);
    unsigned long count = 0;
    while (struct smbc_dirent* entry = readdir(context, directory)) {
        if (++count > kMaxEntries) break;
        std::printf("%u\t%s\t%s\n", entry->smbc_type, Escape(entry->name).c_str(), Escape(entry->comment).c_str());
    }
    smbc_getFunctionClosedir(context)(context, directory);
    smbc_free_context(context, 1);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
