# add_plugin.cmake - how every plug-in library is built, and its export
# list: written for a ship or a weapon from that kind's list in the contract.
# The same file serves this tree and, installed beside the package's
# configuration, a plug-in author's own project: one way to build a plug-in.
# It needs SPACE_COMBAT_PLUGINS_CONTRACT_HEADER (the path of shiprec.h) and
# the targets space_combat_plugins::runtime, ::plugin_flags and ::kit_<unit>.

#----------------------------------------------------------------------------
# The export lists, read from the contract
#----------------------------------------------------------------------------
# The lists are the X-macros PLUGIN_SHIP_EXPORTS and PLUGIN_WEAPON_EXPORTS of
# contract/shiprec.h, one entry "X(name, result, (parameters), bytes)" a
# line; the start-up status is the string of PLUGIN_STARTUP_STATUS. Reading
# them here keeps the header the one place an export is written down, and
# the build configures again whenever the header changes.
set(PLUGIN_CONTRACT_HEADER ${SPACE_COMBAT_PLUGINS_CONTRACT_HEADER})
if(NOT EXISTS "${PLUGIN_CONTRACT_HEADER}")
  message(FATAL_ERROR "add_plugin.cmake: SPACE_COMBAT_PLUGINS_CONTRACT_HEADER names no file (${PLUGIN_CONTRACT_HEADER})")
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLUGIN_CONTRACT_HEADER})

# plugin_read_exports(<KIND> <out>): the entries of PLUGIN_<KIND>_EXPORTS as
# a list of name@bytes, in the header's order.
function(plugin_read_exports kind out)
  file(READ ${PLUGIN_CONTRACT_HEADER} text)
  # The macro's lines: those that end in a backslash, and the one after.
  if(NOT text MATCHES "\n#define PLUGIN_${kind}_EXPORTS\\(X\\)[^\n]*\\\\\n(([^\n]*\\\\\n)*[^\n]*)")
    message(FATAL_ERROR "${PLUGIN_CONTRACT_HEADER}: no PLUGIN_${kind}_EXPORTS(X)")
  endif()
  set(body "\n${CMAKE_MATCH_1}") # each line after a newline
  string(REGEX MATCHALL "\n[ \t]*X\\(" starts "${body}")
  string(REGEX MATCHALL "\n[ \t]*X\\([A-Za-z_][A-Za-z0-9_]*, [^\n]*, [0-9]+\\)" entries "${body}")
  list(LENGTH starts start_count)
  list(LENGTH entries entry_count)
  if(entry_count EQUAL 0 OR NOT entry_count EQUAL start_count)
    message(FATAL_ERROR "${PLUGIN_CONTRACT_HEADER}: PLUGIN_${kind}_EXPORTS: every entry is "
                        "X(name, result, (parameters), bytes) on one line")
  endif()
  set(list)
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "X\\(([A-Za-z0-9_]+), .*, ([0-9]+)\\)" _ "${entry}")
    list(APPEND list ${CMAKE_MATCH_1}@${CMAKE_MATCH_2})
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

plugin_read_exports(SHIP PLUGIN_EXPORTS_ship)
plugin_read_exports(WEAPON PLUGIN_EXPORTS_weapon)
file(STRINGS ${PLUGIN_CONTRACT_HEADER} startup_line REGEX "^#define PLUGIN_STARTUP_STATUS \"[A-Za-z0-9_]+\"")
if(NOT startup_line MATCHES "\"([A-Za-z0-9_]+)\"")
  message(FATAL_ERROR "${PLUGIN_CONTRACT_HEADER}: no PLUGIN_STARTUP_STATUS")
endif()
set(PLUGIN_STARTUP_EXPORT ${CMAKE_MATCH_1})
unset(startup_line)

# Where the written version scripts and .def files go.
set(PLUGIN_EXPORTS_DIR ${CMAKE_BINARY_DIR}/plugin-exports)

#----------------------------------------------------------------------------
# Export files of a kind
#----------------------------------------------------------------------------
# plugin_write_exports(<Name> <kind> <out>): writes the file the platform's
# linker takes for a <kind> plug-in <Name> and names it in <out>: on Linux a
# version script (the kind's names and the start-up status, all else local),
# on Windows a .def (each name bound to its stdcall symbol name@bytes; a DLL
# has no start-up status export). Written only when the text changes, so an
# unchanged list relinks nothing.
function(plugin_write_exports name kind out)
  set(entries ${PLUGIN_EXPORTS_${kind}})
  if(WIN32)
    set(file ${PLUGIN_EXPORTS_DIR}/${name}.def)
    set(text "; ${name}.dll exports exactly the ${kind} functions of contract/shiprec.h,\n")
    string(APPEND text "; undecorated: each name is bound to its stdcall symbol (name@bytes of\n")
    string(APPEND text "; arguments). Written by the build from the header's list.\n")
    string(APPEND text "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "@.*" "" export ${entry})
      string(APPEND text "    ${export} = ${entry}\n")
    endforeach()
  else()
    set(file ${PLUGIN_EXPORTS_DIR}/${name}.map)
    set(text "/* ${name} exports exactly the ${kind} functions of contract/shiprec.h and\n")
    string(APPEND text " * its start-up status. Written by the build from the header's list. */\n")
    string(APPEND text "{\n  global:\n")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "@.*" "" export ${entry})
      string(APPEND text "    ${export};\n")
    endforeach()
    string(APPEND text "    ${PLUGIN_STARTUP_EXPORT};\n  local:\n    *;\n};\n")
  endif()
  # @ONLY and no name between two "@" on one line: the text goes in as it is.
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  set(${out} ${file} PARENT_SCOPE)
endfunction()

#----------------------------------------------------------------------------
# space_combat_plugins_add_plugin
#----------------------------------------------------------------------------
# space_combat_plugins_add_plugin(<Name> KIND ship|weapon SOURCES <files...>
#     UNITS <kit units...> [LIBS <libs...>] [OUTPUT <dir>])
# space_combat_plugins_add_plugin(<Name> EXPORTS <version script> [DEF <.def>]
#     SOURCES ... UNITS ...)
# Builds <Name>.so (<Name>.dll on Windows), no "lib" prefix, from the listed
# sources, the platform layer and the named kit units (genom, TGLObject,
# particle, TextureGL), all with the plug-ins' flags, into OUTPUT (default
# the current binary folder). A ship or a weapon exports exactly its kind's
# names, from the export files written for it; a test-only library whose
# export list is its own (not a ship or weapon, or a fault in its exports)
# gives its version script and .def instead of a KIND. A plug-in's calls to
# its own functions bind inside it, and no symbol may stay undefined. The
# property PLUGIN_DEF names the .def a Windows plug-in is linked with.
function(space_combat_plugins_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "KIND;OUTPUT;EXPORTS;DEF" "SOURCES;UNITS;LIBS" ${ARGN})
  if(NOT PLUGIN_SOURCES)
    message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): no SOURCES")
  endif()
  if(PLUGIN_KIND)
    if(NOT PLUGIN_KIND MATCHES "^(ship|weapon)$")
      message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): KIND is ship or weapon, not ${PLUGIN_KIND}")
    endif()
    if(PLUGIN_EXPORTS OR PLUGIN_DEF)
      message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): a KIND's export list is the contract's; no EXPORTS or DEF")
    endif()
    if(WIN32)
      plugin_write_exports(${name} ${PLUGIN_KIND} PLUGIN_DEF)
    else()
      plugin_write_exports(${name} ${PLUGIN_KIND} PLUGIN_EXPORTS)
    endif()
  elseif(WIN32 AND NOT PLUGIN_DEF)
    message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): neither KIND nor DEF")
  elseif(NOT WIN32 AND NOT PLUGIN_EXPORTS)
    message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): neither KIND nor EXPORTS")
  endif()
  if(NOT PLUGIN_OUTPUT)
    set(PLUGIN_OUTPUT ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The platform layer and the units are OBJECT libraries: linked directly,
  # their objects become part of this library.
  set(parts space_combat_plugins::runtime)
  foreach(unit IN LISTS PLUGIN_UNITS)
    if(NOT TARGET space_combat_plugins::kit_${unit})
      message(FATAL_ERROR "space_combat_plugins_add_plugin(${name}): no kit unit ${unit} "
                          "(the units are genom, TGLObject, particle, TextureGL)")
    endif()
    list(APPEND parts space_combat_plugins::kit_${unit})
  endforeach()
  add_library(${name} MODULE ${PLUGIN_SOURCES})
  target_link_libraries(${name} PRIVATE ${parts} space_combat_plugins::plugin_flags
                        OpenGL::GL ${PLUGIN_LIBS} ${CMAKE_DL_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_OUTPUT}
    # ship, weapon, or empty for a test plug-in with an export list of its own.
    PLUGIN_KIND "${PLUGIN_KIND}")
  if(NOT PLUGINS_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(WIN32)
    # A drop-in DLL: the names of the .def, undecorated.
    target_sources(${name} PRIVATE ${PLUGIN_DEF})
    set_target_properties(${name} PROPERTIES PLUGIN_DEF ${PLUGIN_DEF})
  else()
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS ${PLUGIN_EXPORTS})
    target_link_options(${name} PRIVATE -Wl,--version-script=${PLUGIN_EXPORTS} -Wl,-Bsymbolic)
  endif()
endfunction()

#----------------------------------------------------------------------------
# space_combat_plugins_add_check_test
#----------------------------------------------------------------------------
# The script an EXPECT test runs, beside this file in the tree and in the
# installed package.
set(PLUGIN_CHECK_EXPECT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/plugin_check_expect.cmake)

# space_combat_plugins_add_check_test(<plug-in target> [KIND ship|weapon]
#     [NAME <test name>] [EXPECT <regular expression>] [ARGS <options...>])
# A CTest test (NAME, default plugin_check_<target>) that runs plugin-check
# on the library as this project's own CI does: it passes only when every
# check holds. With EXPECT it passes only when the check fails and its
# report matches the expression: the checker must name the fault, not just
# fail. KIND and ARGS (--timeout 1) go to the checker before the library.
# The test runs with no X display, so a failing start-up's error box stays
# on standard error.
function(space_combat_plugins_add_check_test target)
  cmake_parse_arguments(CHECK "" "KIND;NAME;EXPECT" "ARGS" ${ARGN})
  if(NOT TARGET space_combat_plugins::plugin-check)
    message(FATAL_ERROR "space_combat_plugins_add_check_test(${target}): no space_combat_plugins::plugin-check")
  endif()
  if(NOT CHECK_NAME)
    set(CHECK_NAME plugin_check_${target})
  endif()
  set(options ${CHECK_ARGS})
  if(CHECK_KIND)
    list(PREPEND options --kind ${CHECK_KIND})
  endif()
  set(library $<TARGET_FILE:${target}>)
  if(CHECK_EXPECT)
    # "|" between the options: a list would not survive the command line.
    string(REPLACE ";" "|" joined "${options}")
    set(command ${CMAKE_COMMAND} -DCHECKER=$<TARGET_FILE:space_combat_plugins::plugin-check> -DLIBRARY=${library}
                "-DEXPECT=${CHECK_EXPECT}" "-DOPTIONS=${joined}" -P ${PLUGIN_CHECK_EXPECT_SCRIPT})
  else()
    set(command space_combat_plugins::plugin-check ${options} ${library})
  endif()
  if(COMMAND plugins_add_test)
    # Inside this tree: the tree's test environment (sanitizer options).
    plugins_add_test(NAME ${CHECK_NAME} TIMEOUT 300 COMMAND ${command})
  else()
    add_test(NAME ${CHECK_NAME} COMMAND ${command})
    set_tests_properties(${CHECK_NAME} PROPERTIES ENVIRONMENT "DISPLAY=" TIMEOUT 300)
  endif()
endfunction()
