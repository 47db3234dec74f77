# Signing of the system's programs.
#
# The agent checks the signature of every program it runs, its own included.
# The public keys it checks with are settings of the build; the build signs
# its programs with KvSign (tools/KvSign) and a private key.
#
# By default a TEST key set is generated at configure time into the build
# directory (never into the source tree): a primary, a second and an
# older-format key pair. A release build points the settings below at the
# maker's keys instead:
#   KV_SIGNATURE_PUBLIC_KEY         public key (PEM) the agent checks with
#   KV_SIGNATURE_SECOND_PUBLIC_KEY  second key (a block naming key "D"); empty: none
#   KV_SIGNATURE_LEGACY_PUBLIC_KEY  key of the older trailer format; empty: the
#                                   older format is never accepted
#   KV_SIGNING_PRIVATE_KEY          private key (PEM) the build signs with;
#                                   empty: the build signs nothing
# Every key is RSA, 2048 bits, public exponent 65537.
#
# For the verifier the moduli are handed on as 512 hexadecimal digits in
# KV_SIGNATURE_PRIMARY_MODULUS, KV_SIGNATURE_SECOND_MODULUS and
# KV_SIGNATURE_LEGACY_MODULUS (empty when not configured), and
# KV_SIGNATURE_USES_TEST_KEYS tells whether all three are the test keys.
#
# kv_sign_target(<target>) signs a built binary after every link.

include_guard(GLOBAL)

find_program(KV_OPENSSL_EXECUTABLE openssl REQUIRED)

set(KV_SIGNING_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/signing-test-keys)
file(MAKE_DIRECTORY ${KV_SIGNING_TEST_KEY_DIR})
file(CHMOD ${KV_SIGNING_TEST_KEY_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Even in a build directory inside a checkout the keys are never added.
if(NOT EXISTS ${KV_SIGNING_TEST_KEY_DIR}/.gitignore)
  file(WRITE ${KV_SIGNING_TEST_KEY_DIR}/.gitignore "*\n")
endif()

# Makes <dir>/<name>.key.pem (mode 0600) and <dir>/<name>.pub.pem once; a
# later configure keeps them, so the keys stay put between runs.
function(_kv_make_test_key name)
  set(_key ${KV_SIGNING_TEST_KEY_DIR}/${name}.key.pem)
  set(_pub ${KV_SIGNING_TEST_KEY_DIR}/${name}.pub.pem)
  if(NOT EXISTS ${_key})
    execute_process(
      COMMAND ${KV_OPENSSL_EXECUTABLE} genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048
              -pkeyopt rsa_keygen_pubexp:65537 -out ${_key}.tmp
      RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
    if(NOT _rc EQUAL 0)
      file(REMOVE ${_key}.tmp)
      message(FATAL_ERROR "Could not generate the test signing key ${name}: ${_err}")
    endif()
    file(CHMOD ${_key}.tmp PERMISSIONS OWNER_READ OWNER_WRITE)
    file(RENAME ${_key}.tmp ${_key})
    file(REMOVE ${_pub})
  endif()
  if(NOT EXISTS ${_pub})
    execute_process(
      COMMAND ${KV_OPENSSL_EXECUTABLE} pkey -in ${_key} -pubout -out ${_pub}.tmp
      RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
    if(NOT _rc EQUAL 0)
      file(REMOVE ${_pub}.tmp)
      message(FATAL_ERROR "Could not write the public half of the test signing key ${name}: ${_err}")
    endif()
    file(RENAME ${_pub}.tmp ${_pub})
  endif()
endfunction()

# The modulus of a PEM key (public, or private with PRIVATE) as 512
# hexadecimal digits; fails the configure for a key that is not RSA-2048 with
# exponent 65537.
function(_kv_key_modulus pem out_var)
  cmake_parse_arguments(KM "PRIVATE" "" "" ${ARGN})
  if(NOT EXISTS ${pem})
    message(FATAL_ERROR "Signing key ${pem} does not exist")
  endif()
  # Only the public half is ever printed; an encrypted key fails instead of
  # asking for its pass phrase.
  if(KM_PRIVATE)
    execute_process(
      COMMAND ${KV_OPENSSL_EXECUTABLE} pkey -in ${pem} -passin pass: -pubout
      COMMAND ${KV_OPENSSL_EXECUTABLE} rsa -pubin -noout -text -modulus
      RESULTS_VARIABLE _rcs OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    set(_rc 0)
    foreach(_one ${_rcs})
      if(NOT _one EQUAL 0)
        set(_rc ${_one})
      endif()
    endforeach()
  else()
    execute_process(
      COMMAND ${KV_OPENSSL_EXECUTABLE} rsa -pubin -in ${pem} -noout -text -modulus
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  endif()
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Signing key ${pem} is not a readable RSA key: ${_err}")
  endif()
  if(NOT _out MATCHES "Exponent: 65537 \\(0x10001\\)" OR NOT _out MATCHES "Modulus=([0-9A-Fa-f]+)")
    message(FATAL_ERROR "Signing key ${pem} must have the public exponent 65537")
  endif()
  set(_modulus ${CMAKE_MATCH_1})
  string(LENGTH "${_modulus}" _digits)
  if(NOT _digits EQUAL 512)
    message(FATAL_ERROR "Signing key ${pem} must be an RSA key of 2048 bits")
  endif()
  string(TOUPPER "${_modulus}" _modulus)
  set(${out_var} ${_modulus} PARENT_SCOPE)
endfunction()

foreach(_name primary second legacy)
  _kv_make_test_key(${_name})
endforeach()
set(KV_SIGNING_TEST_PRIMARY_KEY ${KV_SIGNING_TEST_KEY_DIR}/primary.key.pem CACHE INTERNAL "")
set(KV_SIGNING_TEST_SECOND_KEY ${KV_SIGNING_TEST_KEY_DIR}/second.key.pem CACHE INTERNAL "")
set(KV_SIGNING_TEST_LEGACY_KEY ${KV_SIGNING_TEST_KEY_DIR}/legacy.key.pem CACHE INTERNAL "")

set(KV_SIGNATURE_PUBLIC_KEY ${KV_SIGNING_TEST_KEY_DIR}/primary.pub.pem CACHE FILEPATH
    "Public key (PEM) with which the agent checks signatures")
set(KV_SIGNATURE_SECOND_PUBLIC_KEY ${KV_SIGNING_TEST_KEY_DIR}/second.pub.pem CACHE FILEPATH
    "Second public key (PEM) the agent accepts; empty: none")
set(KV_SIGNATURE_LEGACY_PUBLIC_KEY ${KV_SIGNING_TEST_KEY_DIR}/legacy.pub.pem CACHE FILEPATH
    "Public key (PEM) of the older trailer format; empty: that format is never accepted")
set(KV_SIGNING_PRIVATE_KEY ${KV_SIGNING_TEST_KEY_DIR}/primary.key.pem CACHE FILEPATH
    "Private key (PEM) with which the build signs its programs; empty: nothing is signed")

if(NOT KV_SIGNATURE_PUBLIC_KEY)
  message(FATAL_ERROR "KV_SIGNATURE_PUBLIC_KEY must name the public key the agent checks signatures with")
endif()
_kv_key_modulus(${KV_SIGNATURE_PUBLIC_KEY} _primary)
set(_second "")
if(KV_SIGNATURE_SECOND_PUBLIC_KEY)
  _kv_key_modulus(${KV_SIGNATURE_SECOND_PUBLIC_KEY} _second)
endif()
set(_legacy "")
if(KV_SIGNATURE_LEGACY_PUBLIC_KEY)
  _kv_key_modulus(${KV_SIGNATURE_LEGACY_PUBLIC_KEY} _legacy)
endif()
set(KV_SIGNATURE_PRIMARY_MODULUS "${_primary}" CACHE INTERNAL "")
set(KV_SIGNATURE_SECOND_MODULUS "${_second}" CACHE INTERNAL "")
set(KV_SIGNATURE_LEGACY_MODULUS "${_legacy}" CACHE INTERNAL "")

# Whether the agent carries exactly the test keys (the tests that use the
# built-in verifier need their private halves).
_kv_key_modulus(${KV_SIGNING_TEST_PRIMARY_KEY} _test_primary PRIVATE)
_kv_key_modulus(${KV_SIGNING_TEST_SECOND_KEY} _test_second PRIVATE)
_kv_key_modulus(${KV_SIGNING_TEST_LEGACY_KEY} _test_legacy PRIVATE)
if(_primary STREQUAL _test_primary AND _second STREQUAL _test_second AND _legacy STREQUAL _test_legacy)
  set(KV_SIGNATURE_USES_TEST_KEYS 1 CACHE INTERNAL "")
else()
  set(KV_SIGNATURE_USES_TEST_KEYS 0 CACHE INTERNAL "")
endif()

if(KV_SIGNING_PRIVATE_KEY)
  _kv_key_modulus(${KV_SIGNING_PRIVATE_KEY} _signing PRIVATE)
  if(NOT _signing STREQUAL _primary)
    message(WARNING "KV_SIGNING_PRIVATE_KEY is not the private half of KV_SIGNATURE_PUBLIC_KEY: "
                    "the agent will not accept the programs this build signs")
  endif()
else()
  message(STATUS "KV_SIGNING_PRIVATE_KEY is empty: the built programs are not signed")
endif()

# A changed key file runs the configure again.
foreach(_pem ${KV_SIGNATURE_PUBLIC_KEY} ${KV_SIGNATURE_SECOND_PUBLIC_KEY} ${KV_SIGNATURE_LEGACY_PUBLIC_KEY}
             ${KV_SIGNING_PRIVATE_KEY})
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pem})
endforeach()

# kv_sign_target(<target>)
# Signs the target's binary with KV_SIGNING_PRIVATE_KEY after every link.
# Call it in the folder that creates the target (a post-build step must be
# added there). An install step that rewrites or strips the binary breaks the
# signature: sign such a binary after installing it.
function(kv_sign_target target)
  if(NOT KV_SIGNING_PRIVATE_KEY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND KvSign --key ${KV_SIGNING_PRIVATE_KEY} $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
  add_dependencies(${target} KvSign)
endfunction()
