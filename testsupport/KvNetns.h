#pragma once
// For test programs run by scripts/netns-run.sh: whether they run inside
// their own network namespace (KV_NETNS=1), where fixed ports are free.

#include <cstdlib>
#include <cstring>

inline bool KvInsideTestNamespace() {
    const char* value = std::getenv("KV_NETNS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// In a test body or SetUp: skips the case outside the namespace.
#define KV_REQUIRE_TEST_NAMESPACE()                                                            \
    do {                                                                                       \
        if (!KvInsideTestNamespace()) GTEST_SKIP() << "needs root and a namespace of its own"; \
    } while (0)
