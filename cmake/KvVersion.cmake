# kv_stamp_version(<target>)
# Stamps the product version note into a binary, so that GetModuleInfo can read
# it back from the file.
set(KV_VERSION_TEXT "${PROJECT_VERSION}.0" CACHE STRING "version text stamped into binaries")
function(kv_stamp_version target)
  set(_src ${CMAKE_BINARY_DIR}/kvversion/${target}_version_note.c)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_note.c.in ${_src} @ONLY)
  target_sources(${target} PRIVATE ${_src})
endfunction()
