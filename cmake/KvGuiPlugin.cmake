# GUI plug-ins of products (shared/GuiPlugin/GuiPluginInterface.h).
#
# kv_add_gui_plugin(<target> SOURCES <files...> [LIBS <libs...>]
#                   [OUTPUT_DIRECTORY <dir>] [UNSIGNED])
# makes a loadable module that the server and the console open by its path:
#   - RUNPATH "$ORIGIN" (a DT_RUNPATH, not a DT_RPATH), so the libraries of
#     its dependency archive are found beside it;
#   - no STB_GNU_UNIQUE symbol (linked by gold with --no-gnu-unique), so
#     nothing keeps it loaded after dlclose and a replaced file's new code
#     is what the next load runs;
#   - hidden visibility: only the extern "C" entry points marked
#     __attribute__((visibility("default"))) are exported;
#   - linked with corlibw (CGuiPluginException) and signed by the build
#     (kv_sign_target) unless UNSIGNED is given.
include_guard(GLOBAL)
include(KvSigning)

function(kv_add_gui_plugin target)
  cmake_parse_arguments(GP "UNSIGNED" "OUTPUT_DIRECTORY" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${target} MODULE ${GP_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/shared ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${target} PRIVATE corlibw ${GP_LIBS})
  target_link_options(${target} PRIVATE -fuse-ld=gold "LINKER:--no-gnu-unique" "LINKER:--enable-new-dtags")
  if(GP_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${GP_DEFINITIONS})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  if(GP_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${GP_OUTPUT_DIRECTORY})
  endif()
  if(NOT GP_UNSIGNED)
    kv_sign_target(${target})
  endif()
endfunction()
