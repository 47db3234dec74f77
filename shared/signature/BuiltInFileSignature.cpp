/*
 * Turns the modulus texts compiled into the program into keys and hands out two verifiers. Both
 * get the primary and the second key; they differ in whether the older trailer format's key is
 * passed on. Each verifier is built on the first call of its function and kept until the process
 * ends, so a changed key takes effect only with a new build.
 */
#include "signature/BuiltInFileSignature.h"

#include "corlibw/CKvLogger.h"

#include <optional>

// The public keys are settings of the build (512 hexadecimal digits each, an
// empty text for a key that is not configured).
#ifndef KV_SIGNATURE_PRIMARY_MODULUS
#define KV_SIGNATURE_PRIMARY_MODULUS ""
#endif
#ifndef KV_SIGNATURE_SECOND_MODULUS
#define KV_SIGNATURE_SECOND_MODULUS ""
#endif
#ifndef KV_SIGNATURE_LEGACY_MODULUS
#define KV_SIGNATURE_LEGACY_MODULUS ""
#endif

namespace {

std::optional<CFileSignature::Key> BuiltInKey(const char* hex, const wchar_t* name) {
    CFileSignature::Key key{};
    if (CFileSignature::KeyFromHex(hex, key)) return key;
    // An empty text stays silent here, since it only means that the key is not configured; both
    // cases give no key.
    if (*hex != '\0') KVLOG(KvLogError, L"The built-in " << name << L" signature key is malformed; it is not used");
    return std::nullopt;
}

std::optional<CFileSignature::Key> PrimaryKey() {
    std::optional<CFileSignature::Key> primary = BuiltInKey(KV_SIGNATURE_PRIMARY_MODULUS, L"primary");
    if (!primary) KVLOG(KvLogError, L"No primary signature key is built in: every signature check fails");
    return primary;
}

}  // namespace

const CFileSignature& BuiltInFileSignature() {
    // A function-local static is initialized once, even with concurrent first calls, so the keys
    // are parsed and problems logged once per verifier.
    static const CFileSignature verifier(PrimaryKey(), BuiltInKey(KV_SIGNATURE_SECOND_MODULUS, L"second"),
                                         BuiltInKey(KV_SIGNATURE_LEGACY_MODULUS, L"older format's"));
    return verifier;
}

const CFileSignature& BuiltInBlockFileSignature() {
    static const CFileSignature verifier(PrimaryKey(), BuiltInKey(KV_SIGNATURE_SECOND_MODULUS, L"second"),
                                         std::nullopt);
    return verifier;
}
