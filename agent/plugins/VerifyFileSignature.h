#pragma once
// The agent's check of a file's signature before it runs the file: the
// verifier with the keys built into the agent, in the mode that also accepts
// the older trailer format, with the verifier's codes mapped to the agent's
// result and status.

#include "signature/BuiltInFileSignature.h"
#include "signature/CFileSignature.h"

#include <cstdint>
#include <string>

// Checks the file with the built-in keys. Result 0 means the file is
// accepted; status tells how (3 a valid signature block, 2 the older trailer
// format) or why not.
int32_t VerifyFileSignature(const std::wstring& path, int32_t& status);

// The same with another verifier.
int32_t VerifyFileSignature(const CFileSignature& verifier, const std::wstring& path, int32_t& status);

// The agent's result (and status) for an outcome of the verifier.
int32_t MapSignatureOutcome(bool valid, int32_t code, int32_t& status);
