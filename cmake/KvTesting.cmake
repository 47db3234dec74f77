# kv_add_tests(<name> LIBS <libs...>)
# Builds every tests/*.cpp of the calling folder into one test program <name>
# and registers its cases with CTest.
function(kv_add_tests name)
  cmake_parse_arguments(KT "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_compile_definitions(${name} PRIVATE
    KV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    KV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# kv_use_evhost_process(<test target>)
# Gives a test program the event manager's test fixtures: the real evhost
# started as a process (CEvhostTestProcess), its wire builders and the event
# database's fixtures they rely on.
function(kv_use_evhost_process target)
  target_sources(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/evhost/tests/support/EvhostTestWire.cpp
    ${CMAKE_SOURCE_DIR}/evhost/tests/support/CEvhostTestProcess.cpp
    ${CMAKE_SOURCE_DIR}/EvhostDb/tests/support/CTestDatabase.cpp
    ${CMAKE_SOURCE_DIR}/EvhostDb/tests/support/CPgTestCluster.cpp)
  target_link_libraries(${target} PRIVATE EvhostDb)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/evhost/tests/support
                             ${CMAKE_SOURCE_DIR}/EvhostDb/tests/support)
  target_compile_definitions(${target} PRIVATE EVHOST_PROGRAM="$<TARGET_FILE:evhost>")
  add_dependencies(${target} evhost)
endfunction()

# kv_add_netns_tests(<name> DIR <folder> LIBS <libs...>)
# One test program from <folder>/*.cpp that runs as one CTest case inside a
# network and mount namespace of its own (scripts/netns-run.sh): the daemons
# it needs listen there on their fixed ports and nothing reaches the host's
# network. Its cases skip when KV_NETNS is not 1.
function(kv_add_netns_tests name)
  cmake_parse_arguments(KT "" "DIR" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${KT_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_compile_definitions(${name} PRIVATE
    KV_TEST_SOURCE_DIR="${KT_DIR}"
    KV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/netns-run.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# kv_use_agent_process(<test target>)
# Gives a test program the real agent program (testsupport/CAgentTestInstance.h):
# the dependency on the agent and its fixture plug-in (product 101) and the
# defines that name them.
function(kv_use_agent_process target)
  add_dependencies(${target} agent FixturePlugin)
  target_compile_definitions(${target} PRIVATE
    AGENT_PROGRAM_FILE="$<TARGET_FILE:agent>"
    AGENT_FIXTURE_PLUGIN_FILE="$<TARGET_FILE:FixturePlugin>")
endfunction()

# kv_use_product_setup_fixture(<target>)
# Gives a test program what it needs to make a product package that the real
# agent installs: the agent's fixture setup library (SETUP_FIXTURE_FILE), the
# signing tool with the build's test key (KVSIGN_PROGRAM, KV_TEST_PRIMARY_KEY)
# and the archive library the agent extracts with (KVPACK_LIBRARY_FILE).
function(kv_use_product_setup_fixture target)
  add_dependencies(${target} SetupFixture KvSign KvPack)
  target_compile_definitions(${target} PRIVATE
    SETUP_FIXTURE_FILE="$<TARGET_FILE:SetupFixture>"
    KVSIGN_PROGRAM="$<TARGET_FILE:KvSign>"
    KV_TEST_PRIMARY_KEY="${KV_SIGNING_TEST_PRIMARY_KEY}"
    KVPACK_LIBRARY_FILE="$<TARGET_FILE:KvPack>")
endfunction()

# kv_use_agent_double(<target>)
# Gives a test or benchmark program the agent doubles (testsupport/CAgentDouble.h:
# a gSOAP agent on a loopback port, a scripted HTTP peer) and the recording relay
# (testsupport/KvTcpRelay.h).
function(kv_use_agent_double target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_link_libraries(${target} PRIVATE EnterpriseSoap soapruntime Threads::Threads)
endfunction()
