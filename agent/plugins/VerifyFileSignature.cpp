#include "plugins/VerifyFileSignature.h"

#include "corlibw/CKvLogger.h"

namespace {

// The mode that tries the older trailer format when the block check fails.
constexpr int kAgentMode = 2;

}  // namespace

int32_t VerifyFileSignature(const std::wstring& path, int32_t& status) {
    return VerifyFileSignature(BuiltInFileSignature(), path, status);
}

int32_t VerifyFileSignature(const CFileSignature& verifier, const std::wstring& path, int32_t& status) {
    int32_t code = CFileSignature::kNoPathOrKey;
    const bool valid = !path.empty() && verifier.Verify(path, code, kAgentMode, CFileSignature::Digests::FullContent);
    const int32_t result = MapSignatureOutcome(valid, code, status);
    if (result != 0) {
        KVLOG(KvLogWarning, L"The signature check of \"" << path << L"\" failed (verifier code " << code << L", result "
                                                         << result << L")");
    } else if (valid && code == CFileSignature::kValidLegacy) {
        KVLOG(KvLogWarning, L"\"" << path << L"\" was accepted by its signature in the older trailer format");
    } else {
        KVLOG(KvLogDebug, L"The signature of \"" << path << L"\" is valid (status " << status << L")");
    }
    return result;
}

int32_t MapSignatureOutcome(bool valid, int32_t code, int32_t& status) {
    if (valid) {
        status = code;
        return 0;
    }
    switch (code) {
    case CFileSignature::kSecondKey: status = 3; return 0;
    case CFileSignature::kFileMissing: status = 2; return 2;
    case CFileSignature::kCannotOpen: status = 3; return 4;
    case CFileSignature::kOutOfMemory: status = 4; return 4;
    case CFileSignature::kNoPathOrKey: status = 8; return 8;
    case CFileSignature::kNoEndMarker: status = 6; return 6;
    case CFileSignature::kBadSignature:
    case CFileSignature::kDigestMismatch:
    case CFileSignature::kNoSignatureEntry: status = 5; return 5;
    case CFileSignature::kReadFailed: status = 1; return 1;
    default: status = 10; return 10;
    }
}
