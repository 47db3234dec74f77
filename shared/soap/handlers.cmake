# The operations layer of EnterpriseSoap, included by shared/CMakeLists.txt after the
# soapcpp2 step. gen_handlers.py turns the generated client and server code into the
# wire form of the schema and writes the handler interface behind soap_serve().

set(_wire ${CMAKE_CURRENT_BINARY_DIR}/wire)
set(_wire_outputs
  ${_wire}/WireServer.cpp ${_wire}/WireClient.cpp ${_wire}/WireHandlers.h
  ${_wire}/WireHandlersDefaults.cpp ${_wire}/WireForwarding.cpp ${_wire}/WireOperationCases.h)

add_custom_command(
  OUTPUT ${_wire_outputs}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/soap/gen_handlers.py
          ${ENTERPRISE_SOAP_GEN_DIR} ${_wire}
  DEPENDS ${ENTERPRISE_SOAP_GEN_DIR}/enterpriseStub.h ${ENTERPRISE_SOAP_GEN_DIR}/enterpriseServer.cpp
          ${ENTERPRISE_SOAP_GEN_DIR}/enterpriseClient.cpp ${CMAKE_CURRENT_SOURCE_DIR}/soap/gen_handlers.py
  COMMENT "gen_handlers.py: operations layer of the wire schema"
  VERBATIM)
add_custom_target(EnterpriseSoapOperations DEPENDS ${_wire_outputs})
add_dependencies(EnterpriseSoapOperations EnterpriseSoapGenerated)

target_sources(EnterpriseSoap PRIVATE
  ${_wire}/WireServer.cpp ${_wire}/WireClient.cpp ${_wire}/WireHandlers.h
  ${_wire}/WireHandlersDefaults.cpp ${_wire}/WireForwarding.cpp)
target_include_directories(EnterpriseSoap PUBLIC ${_wire})
add_dependencies(EnterpriseSoap EnterpriseSoapOperations)
# Generated code is not ours to warn about.
set_source_files_properties(${_wire}/WireServer.cpp ${_wire}/WireClient.cpp
  PROPERTIES COMPILE_OPTIONS "-w")

if(TARGET EnterpriseSoap_tests)
  # WireOperationCases.h is for the wire tests only.
  add_dependencies(EnterpriseSoap_tests EnterpriseSoapOperations)
endif()
