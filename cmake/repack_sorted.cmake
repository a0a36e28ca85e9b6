# repack_sorted.cmake - run by CPack after it has made the archives: each
# .tar.gz and .zip is written again with its entries sorted by name, owned by
# 0:0 and dated SOURCE_DATE_EPOCH. CPack adds files in the order the file
# system lists them, which differs between folders and machines; sorted, two
# builds of one commit give the same bytes. (The .deb is sorted by CPack.)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "repack_sorted: SOURCE_DATE_EPOCH is not set")
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.(tar\\.gz|zip)$")
    continue()
  endif()
  set(kind ${CMAKE_MATCH_1})
  get_filename_component(folder ${package} DIRECTORY)
  set(work ${folder}/_repack)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${work}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "repack_sorted: cannot unpack ${package}")
  endif()
  # Every file and folder below the top, in byte order of their names.
  file(GLOB_RECURSE entries RELATIVE ${work} LIST_DIRECTORIES true ${work}/*)
  list(SORT entries)
  string(REPLACE ";" "\n" listing "${entries}")
  file(WRITE ${folder}/_repack.list "${listing}\n")
  file(REMOVE ${package})
  if(kind STREQUAL "tar.gz")
    # GNU tar: names as listed (no recursion), numeric owner 0:0, and gzip
    # without a name or time in its header.
    execute_process(
      COMMAND tar --create --format=gnu --no-recursion --owner=0 --group=0 --numeric-owner
              --mtime=@${epoch} --files-from=${folder}/_repack.list
      COMMAND gzip -9 -n
      WORKING_DIRECTORY ${work} OUTPUT_FILE ${package} RESULT_VARIABLE failed)
  else()
    # Info-ZIP, files only (a zip needs no folder entries to unpack its
    # folders), no extra fields (libarchive's would hold the unpacked
    # files' change times), each file dated the epoch in the local time a
    # zip stores, here UTC.
    set(files)
    foreach(entry IN LISTS entries)
      if(NOT IS_DIRECTORY ${work}/${entry})
        list(APPEND files ${entry})
      endif()
    endforeach()
    string(REPLACE ";" "\n" listing "${files}")
    file(WRITE ${folder}/_repack.list "${listing}\n")
    execute_process(COMMAND touch -d @${epoch} ${files} WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
    if(NOT failed)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 ${package} -@
                      INPUT_FILE ${folder}/_repack.list WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
    endif()
  endif()
  if(failed)
    message(FATAL_ERROR "repack_sorted: cannot write ${package}")
  endif()
  file(REMOVE_RECURSE ${work} ${folder}/_repack.list)
  message(STATUS "repack_sorted: ${package}")
endforeach()
