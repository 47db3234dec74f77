#pragma once
// The verifier with the public keys this build was configured with
// (cmake/KvSigning.cmake): the primary key, the second key and the older
// trailer format's key, each only when configured.

#include "signature/CFileSignature.h"

// The verifier with the keys the build was configured with.
const CFileSignature& BuiltInFileSignature();

// The same keys less the older trailer format's: for callers that accept
// signature blocks only.
const CFileSignature& BuiltInBlockFileSignature();
