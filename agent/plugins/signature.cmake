# The file signature check of the agent: OpenSSL's libcrypto under it, the
# public keys of the build (cmake/KvSigning.cmake) built into it, and what
# its tests need: the signing tool and the private halves of the test keys.
include(KvSigning)

target_link_libraries(AgentPlugins PUBLIC KvSignature)

if(TARGET AgentPlugins_tests AND TARGET KvSign)
  add_dependencies(AgentPlugins_tests KvSign)
  target_compile_definitions(AgentPlugins_tests PRIVATE
    KVSIGN_PROGRAM="$<TARGET_FILE:KvSign>"
    KV_TEST_PRIMARY_KEY="${KV_SIGNING_TEST_PRIMARY_KEY}"
    KV_TEST_SECOND_KEY="${KV_SIGNING_TEST_SECOND_KEY}"
    KV_TEST_LEGACY_KEY="${KV_SIGNING_TEST_LEGACY_KEY}"
    KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS=${KV_SIGNATURE_USES_TEST_KEYS}
    KV_TEST_CORLIBW="$<TARGET_FILE:corlibw>")
endif()
