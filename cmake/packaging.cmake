# packaging.cmake - the release packages, made by CPack from what the
# install rules put in place (cd <build> && cpack):
#   Windows build  <project>-<version>-win32.zip: the five DLLs, the two
#                  textures, README-windows.txt, the changelog, SHA-256 sums
#   i386 build     a .deb of the plug-in folder
#   64-bit build   a .tar.gz and a .deb of everything installed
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

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugins;/")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugins;/")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The plug-ins (i386)\n Five plug-in shared libraries and their textures.")
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME space-combat-plugins)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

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
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake)

set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack_sorted.cmake)

include(CPack)
