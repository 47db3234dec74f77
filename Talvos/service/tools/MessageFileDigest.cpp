// Build step: computes the identity text of a message file and writes the
// source of GetMessageFileDigests() with it.
//     kv_message_file_digest <messages.txt> <output.cpp>

#include "service/CKvLocalizer.h"
#include "service/CKvLocalizerParser.h"

#include "corlibw/StringConv.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <message file> <output source>\n", argv[0]);
        return 2;
    }
    const std::wstring path = Utf8ToWide(argv[1]);
    CKvLocalizer localizer;
    if (!localizer.Load(path)) {
        std::fprintf(stderr, "%s: the message file does not parse\n", argv[1]);
        return 1;
    }
    CKvLocalizerParser parser;
    std::wstring identity;
    if (!parser.ComputeFileIdentity(path, identity)) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << "// Generated from the message file at build time; do not edit.\n"
               "#include \"service/MessageFileIdentity.h\"\n\n"
               "const std::vector<std::wstring>& GetMessageFileDigests() {\n"
               "    static const std::vector<std::wstring> digests = {L\""
            << WideToUtf8(identity)
            << "\"};\n"
               "    return digests;\n"
               "}\n";
        if (!out) {
            std::fprintf(stderr, "%s: cannot be written\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
