# add_plugin(<Name> SOURCES <files...> UNITS <kit units...> [LIBS <libs...>]
#            [EXPORTS <version script>] [DEF <.def file>] [OUTPUT <dir>])
# Builds <Name>.so (<Name>.dll on Windows) from the listed sources, the
# platform layer and the named kit units, into OUTPUT (default the plug-in
# folder). Only the names of the export list are exported; a plug-in's calls
# to its own functions bind inside it.
function(add_plugin name)
  cmake_parse_arguments(PLUGIN "" "OUTPUT;EXPORTS;DEF" "SOURCES;UNITS;LIBS" ${ARGN})
  if(NOT PLUGIN_SOURCES)
    message(FATAL_ERROR "add_plugin(${name}): no SOURCES")
  endif()
  if(NOT PLUGIN_OUTPUT)
    set(PLUGIN_OUTPUT ${PLUGIN_OUTPUT_DIR})
  endif()
  set(kit_sources)
  foreach(unit IN LISTS PLUGIN_UNITS)
    list(APPEND kit_sources ${PROJECT_SOURCE_DIR}/kit/${unit}.cpp)
  endforeach()
  add_library(${name} MODULE ${PLUGIN_SOURCES} ${kit_sources} ${RUNTIME_SOURCES})
  target_include_directories(${name} PRIVATE
    ${PROJECT_SOURCE_DIR}/contract ${PROJECT_SOURCE_DIR}/runtime ${PROJECT_SOURCE_DIR}/kit)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_OUTPUT})
  if(NOT PLUGINS_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE OpenGL::GL ${PLUGIN_LIBS} ${CMAKE_DL_LIBS})
  if(WIN32)
    # A drop-in DLL: the names of the .def, undecorated; only system DLLs
    # imported (libgcc and libstdc++ linked in); the stack realigned where
    # SSE needs it, as a Windows caller keeps it at 4 bytes.
    target_sources(${name} PRIVATE ${PLUGIN_DEF})
    target_compile_options(${name} PRIVATE -mincoming-stack-boundary=2)
    target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++)
  else()
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS ${PLUGIN_EXPORTS})
    target_link_options(${name} PRIVATE -Wl,--version-script=${PLUGIN_EXPORTS} -Wl,-Bsymbolic)
  endif()
endfunction()
