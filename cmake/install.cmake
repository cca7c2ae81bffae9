# Install rules and the Debian package:
#   cmake --install build --prefix P    quirnet in P/bin, its helpers in P/libexec/quirnet
#   cmake --build build --target package
include(GNUInstallDirs)

set(QUIRNET_HELPERS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quirnet)
# quirnet and quirnet-install-players find the helpers relative to their own folder, so
# the relation holds for any prefix given at install time.
file(RELATIVE_PATH QUIRNET_HELPERS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quirnet)
set_source_files_properties(src/platform/posix/own_program.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUIRNET_HELPERS_FROM_BIN=\"${QUIRNET_HELPERS_FROM_BIN}\"")
set_source_files_properties(src/platform/posix/usage.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUIRNET_VERSION=\"${PROJECT_VERSION}\"")

install(TARGETS quirnet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quirnet-cmd quirnet-player RUNTIME DESTINATION ${QUIRNET_HELPERS_DIR})

configure_file(scripts/quirnet-install-players.in quirnet-install-players @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/quirnet-install-players DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go compressed, as Debian has them.
set(QUIRNET_MAN_PAGES quirnet.1 quirnet-install-players.1)
set(QUIRNET_MAN_GZ)
foreach(page ${QUIRNET_MAN_PAGES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/${page} VERBATIM)
  list(APPEND QUIRNET_MAN_GZ ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(quirnet_man ALL DEPENDS ${QUIRNET_MAN_GZ})
install(FILES ${QUIRNET_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documentation as Debian keeps it: the copyright as it is, the changelog
# compressed.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/changelog VERBATIM)
add_custom_target(quirnet_doc ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quirnet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode sound shell for AdLib and tracker songs")
set(CPACK_PACKAGE_DESCRIPTION
  "QUIRNET lists the ROL and MUS songs of C:\\\\ADLIB and the MOD modules of C:\\\\TRAKBLAS of its own drive C: in one sorted 80x25 catalogue and plays the one you pick through its bundled players.")
set(CPACK_PACKAGE_CONTACT "QUIRNET developers <quirnet@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries' packages (ncurses, and the player's sound and song libraries) come
# from what the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpulse and SDL2, which the player loads itself when it plays live, are named by no link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0, libsdl2-2.0-0")
include(CPack)
