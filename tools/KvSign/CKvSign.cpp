#include "CKvSign.h"

#include "signature/CFileSignature.h"
#include "signature/CSignatureFormat.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Format = CSignatureFormat;

constexpr int kKeyBits = 2048;

[[noreturn]] void Fail(int exitCode, const std::string& text) { throw Exception(Utf8ToWide(text), exitCode); }

std::string ErrnoText() { return std::strerror(errno); }

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// Refuses to ask for a pass phrase: an encrypted key fails to load.
int NoPassphrase(char*, int, int, void*) { return -1; }

// Loads the private key and its modulus; the key must be RSA with 2048 bits
// and the public exponent 65537.
Pkey LoadKey(const std::string& path, CFileSignature::Key& modulus) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(path.c_str(), "r"));
    if (!bio) Fail(CKvSign::kBadKey, "the key file " + path + " cannot be read");
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
    if (!key) Fail(CKvSign::kBadKey, "the key file " + path + " holds no unencrypted private key in PEM form");
    if (!EVP_PKEY_is_a(key.get(), "RSA") || EVP_PKEY_get_bits(key.get()) != kKeyBits)
        Fail(CKvSign::kBadKey, "the key in " + path + " is not an RSA key of 2048 bits");
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &raw) != 1)
        Fail(CKvSign::kBadKey, "the public exponent of the key in " + path + " cannot be read");
    std::unique_ptr<BIGNUM, BnDeleter> exponent(raw);
    if (!BN_is_word(exponent.get(), Format::kPublicExponent))
        Fail(CKvSign::kBadKey, "the key in " + path + " does not have the public exponent 65537");
    raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &raw) != 1)
        Fail(CKvSign::kBadKey, "the modulus of the key in " + path + " cannot be read");
    std::unique_ptr<BIGNUM, BnDeleter> n(raw);
    if (BN_bn2binpad(n.get(), modulus.data(), static_cast<int>(modulus.size())) != static_cast<int>(modulus.size()))
        Fail(CKvSign::kBadKey, "the modulus of the key in " + path + " is not 2048 bits long");
    return key;
}

// The raw private-key operation on the record (no padding).
Format::Bytes256 SignRecord(EVP_PKEY* key, const Format::Bytes256& record) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(key, nullptr));
    Format::Bytes256 signature{};
    size_t size = signature.size();
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1 ||
        EVP_PKEY_sign(ctx.get(), signature.data(), &size, record.data(), record.size()) != 1 ||
        size != signature.size())
        Fail(CKvSign::kFailed, "the signing operation failed");
    return signature;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The temporary file beside the output; removed unless it was renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = dir + "/." + name + ".kvsign-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) Fail(CKvSign::kCannotWrite, "cannot create a file in " + dir + ": " + ErrnoText());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        m_path = pattern;
        m_fd.reset(fd);
    }
    ~TemporaryFile() {
        m_fd.reset();
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    void close() {
        if (::close(m_fd.release()) != 0) Fail(CKvSign::kCannotWrite, "cannot write " + m_path + ": " + ErrnoText());
    }
    void renameTo(const std::string& target) {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            Fail(CKvSign::kCannotWrite, "cannot replace " + target + ": " + ErrnoText());
        m_path.clear();
    }

private:
    std::string m_path;
    Descriptor m_fd;
};

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail(CKvSign::kCannotWrite, "cannot write " + path + ": " + ErrnoText());
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void CopyPrefix(int from, uint64_t length, const std::string& fromPath, int to, const std::string& toPath) {
    std::string buffer(64 * 1024, '\0');
    uint64_t pos = 0;
    while (pos < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - pos));
        const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail(CKvSign::kBadInput, "cannot read " + fromPath);
        WriteAll(to, buffer.data(), static_cast<size_t>(got), toPath);
        pos += static_cast<uint64_t>(got);
    }
}

// Where the content of the input ends: before the signature block that the
// file ends with, else at its end.
uint64_t ContentEnd(int fd, uint64_t length) {
    uint64_t blockStart = 0;
    uint64_t blockEnd = 0;
    std::string bytes;
    Format::Block block;
    if (CFileSignature::LocateBlock(fd, length, blockStart, blockEnd, bytes) == 0 && blockEnd == length &&
        Format::ParseBlock(bytes, block) == Format::kParseOk)
        return blockStart;
    return length;
}

// A link given as the output is followed, so the link keeps naming the
// signed file.
std::string ResolveOutput(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

}  // namespace

bool CKvSign::ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error) {
    options = Options{};
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--key") {
            if (!value(options.key)) return false;
        } else if (arg == "--output") {
            if (!value(options.output)) return false;
        } else if (arg == "--key-name") {
            std::string name;
            if (!value(name)) return false;
            if (name != "P" && name != "D") {
                error = "--key-name is P (the primary key) or D (the second key), not " + name;
                return false;
            }
            options.keyName = name[0];
        } else if (arg == "--text") {
            options.encoding = Format::kEncodingText;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            files.push_back(arg);
        }
    }
    if (options.help) return true;
    if (options.key.empty()) {
        error = "--key is required";
        return false;
    }
    if (files.size() != 1) {
        error = files.empty() ? "no file to sign given" : "only one file can be signed at a time";
        return false;
    }
    if (options.output.empty() && files.front().empty()) {
        error = "the file name is empty";
        return false;
    }
    options.input = files.front();
    return true;
}

std::string CKvSign::Usage() {
    return "usage: KvSign --key <private key PEM> [--key-name P|D] [--text] [--output <file>] <file>\n"
           "Appends a signature block to <file> (or writes the signed copy to --output),\n"
           "replacing a block the file already ends with.\n"
           "  --key-name  the key the block names: P primary (default), D second\n"
           "  --text      write the signature as hexadecimal text instead of raw bytes\n"
           "exit codes: 0 signed, 1 signing failed, 2 bad command line, 3 unusable key,\n"
           "            4 unreadable input, 5 output not written, 6 signed file does not verify\n";
}

int CKvSign::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    std::string error;
    if (!ParseCommandLine(args, options, error)) {
        err << "KvSign: " << error << "\n" << Usage();
        return kUsage;
    }
    if (options.help) {
        out << Usage();
        return kSigned;
    }
    try {
        Sign(options);
        return kSigned;
    } catch (const Exception& e) {
        err << "KvSign: " << e.what() << "\n";
        return e.code();
    } catch (const std::exception& e) {
        err << "KvSign: " << e.what() << "\n";
        return kFailed;
    }
}

void CKvSign::Sign(const Options& options) {
    CFileSignature::Key modulus{};
    const Pkey key = LoadKey(options.key, modulus);

    struct stat info {};
    if (::stat(options.input.c_str(), &info) != 0) Fail(kBadInput, "cannot read " + options.input + ": " + ErrnoText());
    if (!S_ISREG(info.st_mode)) Fail(kBadInput, options.input + " is not a regular file");
    const Descriptor input(::open(options.input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (input.get() < 0 || ::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode))
        Fail(kBadInput, "cannot read " + options.input + ": " + ErrnoText());
    const uint64_t length = static_cast<uint64_t>(info.st_size);

    std::vector<CFileSignature::Range> ranges;
    const int32_t headers = CFileSignature::ExecutableExclusions(input.get(), length, ranges);
    if (headers != 0) Fail(kBadInput, "the executable headers of " + options.input + " cannot be read");
    const uint64_t contentEnd = ContentEnd(input.get(), length);
    for (const CFileSignature::Range& range : ranges)
        if (range.last >= contentEnd)
            Fail(kBadInput, "the certificate table of " + options.input + " reaches into its signature block");

    Format::Content content;
    if (CFileSignature::DigestContent(input.get(), contentEnd, ranges, CFileSignature::Digests::FullContent, content))
        Fail(kBadInput, "cannot read " + options.input);
    const Format::Bytes256 record = Format::MakeRecord(content, CFileSignature::KeyId(modulus));
    const Format::Bytes256 signature = SignRecord(key.get(), record);

    Format::Block block;
    block.encoding = options.encoding;
    block.entries.push_back(
        {Format::kEntrySignature, options.keyName, std::string(signature.begin(), signature.end())});
    const std::string blockBytes = Format::BuildBlock(block);

    const std::string output = ResolveOutput(options.output.empty() ? options.input : options.output);
    TemporaryFile temporary(output);
    CopyPrefix(input.get(), contentEnd, options.input, temporary.fd(), temporary.path());
    WriteAll(temporary.fd(), blockBytes.data(), blockBytes.size(), temporary.path());
    if (::fchmod(temporary.fd(), info.st_mode & 07777) != 0 || ::fsync(temporary.fd()) != 0)
        Fail(kCannotWrite, "cannot write " + temporary.path() + ": " + ErrnoText());
    temporary.close();

    // The verifier must accept what was written, with the key that signed it
    // in the place the block names.
    const CFileSignature verifier(modulus, modulus, std::nullopt);
    int32_t code = 0;
    const bool valid = verifier.Verify(Utf8ToWide(temporary.path()), code, 0, CFileSignature::Digests::FullContent);
    const bool expected = options.keyName == Format::kKeyPrimary ? valid && code == CFileSignature::kValid
                                                                 : !valid && code == CFileSignature::kSecondKey;
    if (!expected)
        Fail(kSelfCheckFailed, "the signed file does not verify (verifier code " + std::to_string(code) + "); " +
                                   output + " was left as it was");
    temporary.renameTo(output);
}
