# Run by CPack once the package's files are staged: the program keeps only what it runs with and a
# link to its debug file, and the debug file becomes the package musictoy-dbgsym (a .ddeb beside
# the .deb, laid out as Debian's dh_strip makes one: found by the program's build id).
set(bin "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/musictoy")
if(NOT EXISTS "${bin}")
  message(FATAL_ERROR "split_debug: no program at ${bin}")
endif()
find_program(OBJCOPY objcopy REQUIRED)
find_program(READELF readelf REQUIRED)
find_program(DPKG dpkg REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)

execute_process(COMMAND ${READELF} -n "${bin}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "split_debug: ${bin} has no build id")
endif()
set(id "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
set(debugPath "usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")

set(root "${CPACK_TEMPORARY_DIRECTORY}-dbgsym")
file(REMOVE_RECURSE "${root}")
get_filename_component(debugDir "${root}/${debugPath}" DIRECTORY)
file(MAKE_DIRECTORY "${debugDir}" "${root}/DEBIAN" "${root}/usr/share/doc")

execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections "${bin}" "${root}/${debugPath}"
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${root}/${debugPath}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# .comment and .note say only which compiler built it.
execute_process(COMMAND ${OBJCOPY} --strip-unneeded --remove-section=.comment --remove-section=.note "${bin}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${root}/${debugPath} "${bin}" COMMAND_ERROR_IS_FATAL ANY)

# The debug package's documentation is the program's, as with every -dbgsym package.
file(CREATE_LINK musictoy "${root}/usr/share/doc/musictoy-dbgsym" SYMBOLIC)
file(MD5 "${root}/${debugPath}" md5)
file(WRITE "${root}/DEBIAN/md5sums" "${md5}  ${debugPath}\n")
file(SIZE "${root}/${debugPath}" bytes)
math(EXPR kib "(${bytes} + 1023) / 1024 + 4")
execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${root}/DEBIAN/control"
     "Package: musictoy-dbgsym\n"
     "Source: musictoy\n"
     "Version: ${CPACK_PACKAGE_VERSION}\n"
     "Auto-Built-Package: debug-symbols\n"
     "Architecture: ${arch}\n"
     "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
     "Installed-Size: ${kib}\n"
     "Depends: musictoy (= ${CPACK_PACKAGE_VERSION})\n"
     "Section: debug\n"
     "Priority: optional\n"
     "Description: debug symbols for musictoy\n"
     "Build-Ids: ${id}\n")
execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${root}"
                        "${CPACK_PACKAGE_DIRECTORY}/musictoy-dbgsym_${CPACK_PACKAGE_VERSION}_${arch}.ddeb"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
