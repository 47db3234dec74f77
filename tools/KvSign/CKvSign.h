#pragma once
// KvSign, the signing tool of the system: appends a signature block to a
// file, signed with a private key given on the command line, in the layout
// that the agent's verifier reads (CSignatureFormat). A block that the file
// already ends with is replaced, so signing twice gives one block. The file
// is written under a temporary name beside the output, checked with the
// verifier and then renamed into place, so a failed run leaves the output
// as it was.

#include <iosfwd>
#include <string>
#include <vector>

class CKvSign {
public:
    enum ExitCode {
        kSigned = 0,
        kFailed = 1,           // the signing operation itself failed
        kUsage = 2,            // bad command line
        kBadKey = 3,           // the key cannot be read or is no RSA-2048 key with exponent 65537
        kBadInput = 4,         // the input cannot be read or has unreadable executable headers
        kCannotWrite = 5,      // the output cannot be written
        kSelfCheckFailed = 6,  // the signed file does not verify; nothing was written
    };

    struct Options {
        std::string key;      // private key, PEM
        char keyName = 'P';   // 'P' primary key, 'D' second key
        char encoding = 'B';  // 'B' raw signature bytes, 'T' hexadecimal text
        std::string input;
        std::string output;  // empty: the input is signed in place
        bool help = false;
    };

    // Reads the arguments (without the program name). False with a text
    // when they are not a valid command line.
    static bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);

    static std::string Usage();

    // The whole program: parses, signs, reports failures on err. Gives the
    // exit code.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // Signs as the options say. Throws Exception whose code is the exit code.
    static void Sign(const Options& options);
};
