# install.cmake - what `cmake --install <build> --prefix P` puts where
# (GNUInstallDirs), in three components:
#   plugins  P/lib/space_combat_plugins/plugins/: the five plug-ins and the
#            two textures (i386: P/lib/i386-linux-gnu/...; on Windows, the
#            top of the prefix, the DLLs stripped)
#   tools    P/bin/: the arena and plugin-check
#   sdk      the contract and the loader for host authors; the kit, the
#            platform layer and the build function for plug-in authors; the
#            CMake package and the loader's pkg-config file; the example
#            weapon's sources under P/share/doc/space_combat_plugins/examples/
include(CMakePackageConfigHelpers)

set(package space_combat_plugins)
set(package_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})

#----------------------------------------------------------------------------
# Players and hosts: the plug-in folder
#----------------------------------------------------------------------------
install(TARGETS ${PLUGIN_TARGETS}
        LIBRARY DESTINATION ${SPACE_COMBAT_PLUGINS_PLUGIN_INSTALL_DIR} COMPONENT plugins
        RUNTIME DESTINATION ${SPACE_COMBAT_PLUGINS_PLUGIN_INSTALL_DIR} COMPONENT plugins)
install(FILES ${PLUGIN_OUTPUT_DIR}/zarvik.tga ${PLUGIN_OUTPUT_DIR}/Rocket.tga
        DESTINATION ${SPACE_COMBAT_PLUGINS_PLUGIN_INSTALL_DIR} COMPONENT plugins)

if(WIN32)
  # The DLLs go out stripped, each linked by name (.gnu_debuglink) to its
  # debug information: <build>/plugin-debug/<Name>.dll.debug, made with the
  # build and zipped beside the package (packaging.cmake). The build's own
  # DLLs keep theirs, for the tests.
  # objcopy stamps the PE header it writes with the time, or with
  # SOURCE_DATE_EPOCH: 0, as the linker left it (--no-insert-timestamp).
  find_program(PLUGIN_OBJCOPY_PROGRAM NAMES ${CMAKE_OBJCOPY} i686-w64-mingw32-objcopy REQUIRED)
  set(PLUGIN_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${PLUGIN_OBJCOPY_PROGRAM})
  set(PLUGIN_DEBUG_DIR ${CMAKE_BINARY_DIR}/plugin-debug)
  set(PLUGIN_DEBUG_FILES)
  foreach(plugin IN LISTS PLUGIN_TARGETS)
    set(debug ${PLUGIN_DEBUG_DIR}/${plugin}.dll.debug)
    add_custom_command(OUTPUT ${debug} COMMAND ${CMAKE_COMMAND} -E make_directory ${PLUGIN_DEBUG_DIR}
                       COMMAND ${PLUGIN_OBJCOPY} --only-keep-debug $<TARGET_FILE:${plugin}> ${debug}
                       DEPENDS ${plugin} VERBATIM)
    list(APPEND PLUGIN_DEBUG_FILES ${plugin}.dll.debug)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0 \"${PLUGIN_OBJCOPY_PROGRAM}\" --strip-debug --add-gnu-debuglink=${plugin}.dll.debug
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${plugin}.dll\"
                                  WORKING_DIRECTORY \"${PLUGIN_DEBUG_DIR}\" COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT plugins)
  endforeach()
  list(TRANSFORM PLUGIN_DEBUG_FILES PREPEND ${PLUGIN_DEBUG_DIR}/ OUTPUT_VARIABLE debug_paths)
  add_custom_target(plugin_debug_files ALL DEPENDS ${debug_paths})

  # A player's package: the DLLs and textures are all a Windows host needs;
  # beside them what to do with them, the changelog and the sums to check
  # the download by.
  configure_file(release/README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt CHANGELOG.md DESTINATION . COMPONENT plugins)
  set(summed README-windows.txt CHANGELOG.md zarvik.tga Rocket.tga)
  foreach(plugin IN LISTS PLUGIN_TARGETS)
    list(APPEND summed ${plugin}.dll)
  endforeach()
  list(SORT summed)
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(sums \"\")
    foreach(name IN ITEMS ${summed})
      file(SHA256 \"\${root}/\${name}\" sum)
      string(APPEND sums \"\${sum}  \${name}\\n\")
    endforeach()
    file(WRITE \"\${root}/SHA256SUMS.txt\" \"\${sums}\")
    message(STATUS \"Writing: \${root}/SHA256SUMS.txt\")" COMPONENT plugins)
  return()
endif()

#----------------------------------------------------------------------------
# The programs
#----------------------------------------------------------------------------
if(PLUGINS_ARENA)
  install(TARGETS arena RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
set(exported_programs)
if(PLUGINS_CHECKER)
  install(TARGETS plugin_check EXPORT ${package}-targets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  set(exported_programs plugin_check)
endif()

#----------------------------------------------------------------------------
# The SDK
#----------------------------------------------------------------------------
set(kit_targets)
foreach(unit IN LISTS KIT_UNITS)
  list(APPEND kit_targets kit_${unit})
endforeach()
install(TARGETS contract plugin_loader plugin_flags runtime ${kit_targets}
        EXPORT ${package}-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/${package}/objects COMPONENT sdk)
install(FILES contract/shiprec.h contract/plugin_loader.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${package} COMPONENT sdk)
install(FILES ${KIT_HEADERS} ${RUNTIME_HEADERS}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${package}/sdk COMPONENT sdk)
install(EXPORT ${package}-targets NAMESPACE ${package}:: DESTINATION ${package_cmake_dir} COMPONENT sdk)

configure_package_config_file(cmake/${package}-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${package}-config.cmake
  INSTALL_DESTINATION ${package_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR SPACE_COMBAT_PLUGINS_PLUGIN_INSTALL_DIR)
# A host built against 1.x runs with any later 1.x.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/${package}-config-version.cmake
              cmake/add_plugin.cmake cmake/plugin_check_expect.cmake
        DESTINATION ${package_cmake_dir} COMPONENT sdk)

# The loader for hosts that do not use CMake.
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
set(PC_DL_LIBS)
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND PC_DL_LIBS " -l${lib}")
endforeach()
configure_file(cmake/${package}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${package}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT sdk)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT sdk
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The weapon of docs/writing-a-plugin.md, to copy and build against the SDK.
install(FILES examples/ember/ember.cpp examples/ember/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/ember COMPONENT sdk)
