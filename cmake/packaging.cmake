# packaging.cmake - the release packages, made by CPack from what the
# install rules put in place (cd <build> && cpack):
#   Windows build  <project>-<version>-win32.zip: the five DLLs, the two
#                  textures, README-windows.txt, the changelog, SHA-256 sums
#   Windows build  <project>-<version>-win32-debug.zip beside it: the DLLs'
#                  debug information, which the packaged DLLs link to by name
#   i386 build     space-combat-plugins-i386, a .deb of the plug-in folder in
#                  the system's i386 library folder, beside the 64-bit one
#   64-bit build   a .tar.gz and a .deb (space-combat-plugins) of everything
#                  installed, its arena with the window and the video
# The .debs' dependencies are written down here, not read off the build
# machine: the same package whoever builds it (release/check_release.sh
# holds them against what dpkg-shlibdeps finds in the packaged binaries).
# Built twice from one commit, the packages are byte-identical: the
# timestamps come from SOURCE_DATE_EPOCH (set here from the last commit
# when the environment gives none), and no build path reaches a binary.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "space_combat_plugins")
set(CPACK_PACKAGE_CONTACT "space_combat_plugins maintainers <maintainers@space-combat-plugins.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plug-ins of a two-dimensional space-combat game, their SDK and reference host")
set(CPACK_PACKAGE_DESCRIPTION "Five plug-in shared libraries (a ship and four weapons) with their textures, the arena (a reference host) and plugin-check, and the SDK: the contract header, the loader, the effects kit and the CMake package.")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_THREADS 1) # one compressor thread: the same bytes on every machine

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugins;/")
  # The debug files install.cmake splits off the DLLs, zipped beside the
  # package by win32_debug_zip.cmake.
  set(CPACK_WIN32_DEBUG_DIR ${PLUGIN_DEBUG_DIR})
  set(CPACK_WIN32_DEBUG_FILES ${PLUGIN_DEBUG_FILES})
  set(CPACK_WIN32_DEBUG_ZIP ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}-debug.zip)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The plug-ins alone, under their own name and in the i386 library folder,
  # so the 64-bit package and this one install side by side.
  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugins;/")
  set(CPACK_DEBIAN_PACKAGE_NAME space-combat-plugins-i386)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  # What the plug-ins link (Debian 12's names).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 4.2), libgl1, libglu1-mesa | libglu1, libstdc++6 (>= 4.1.1)")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plug-ins of a two-dimensional space-combat game, for 32-bit x86 hosts")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The five plug-in shared libraries (a ship and four weapons) built for i386, with their textures, in /usr/${SPACE_COMBAT_PLUGINS_PLUGIN_INSTALL_DIR}. The arena, plugin-check and the SDK are in space-combat-plugins, which installs beside this package.")
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME space-combat-plugins)
  # What the plug-ins, plugin-check and the arena link (Debian 12's names).
  # The packaged arena always has its window (SDL2) and its video (FFmpeg);
  # cpack refuses the .deb of a build without them (cpack-options.cmake).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.35), libgcc-s1 (>= 3.0), libgl1, libglu1-mesa | libglu1, libstdc++6 (>= 12), libegl1, libopengl0, libpng16-16 (>= 1.6.2-1), zlib1g (>= 1:1.1.4), libssl3 (>= 3.0.0), libzstd1 (>= 1.5.2), "
      "libsdl2-2.0-0 (>= 2.0.18), libavcodec59 (>= 7:5.0), libavformat59 (>= 7:5.0), libavutil57 (>= 7:5.0), "
      "libswscale6 (>= 7:5.0)")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  # What building a plug-in or a host against the SDK takes.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake (>= 3.20), g++, make, pkg-config, libgl-dev, libglu1-mesa-dev")
endif()

# The time every archive entry carries: SOURCE_DATE_EPOCH where the
# environment of cpack gives it, else the time of the commit built.
set(source_date_epoch 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
    set(source_date_epoch ${commit_time})
  endif()
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})\nendif()\n")
# The 64-bit .deb's dependencies above name the window's and the video's
# libraries: a build whose arena lacks either may not make it.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT (PLUGINS_ARENA AND PLUGINS_CHECKER AND ARENA_WINDOW AND ARENA_VIDEO))
  file(APPEND ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake
    "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
    "  message(FATAL_ERROR \"the .deb holds the arena with its window (SDL2) and video (FFmpeg) and plugin-check; \"\n"
    "    \"this build lacks some (PLUGINS_ARENA=${PLUGINS_ARENA} PLUGINS_CHECKER=${PLUGINS_CHECKER} \"\n"
    "    \"window=${ARENA_WINDOW} video=${ARENA_VIDEO}): apt-get install $(tools/packages window video), then configure again\")\n"
    "endif()\n")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake)

set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack_sorted.cmake ${PROJECT_SOURCE_DIR}/cmake/win32_debug_zip.cmake)

include(CPack)
