# A Debian package made by CPack: `cpack -G DEB` in a build folder writes
# packetscopia_<version>_<arch>.deb. Its library dependencies come from
# dpkg-shlibdeps; what Qt loads at run time without linking it is named here.
set(PACKETSCOPIA_MAINTAINER "The Packetscopia developers <packetscopia@users.noreply.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

include(GNUInstallDirs)

# Debian wants the changelog and the manual page compressed, reproducibly
# (no name, no time stamp).
function(ps_gzip source output)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
ps_gzip(${PROJECT_SOURCE_DIR}/data/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
ps_gzip(${PROJECT_SOURCE_DIR}/data/packetscopia.1 ${PROJECT_BINARY_DIR}/packetscopia.1.gz)
set(PS_DOC ${CMAKE_INSTALL_DATADIR}/doc/packetscopia)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${PS_DOC})
install(FILES ${PROJECT_BINARY_DIR}/packetscopia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME packetscopia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PACKETSCOPIA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ping, trace route and DNS lookup tool for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Packetscopia is a small network-diagnostics tool. Type a host name or an
IPv4 or IPv6 address, then ping it, trace the route to it, or look up its
address or name. Every reply becomes a row of a result list and a line of a
history tree with one branch per target. The program lives in the
notification area of the desktop's panel.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time: the Wayland platform plugin, and the font the
# window's Arial resolves to. Qt SVG writes the round-trip pictures; named
# here too, so that the package says so whatever dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-wayland, fonts-liberation, libcap2-bin")
# The postinst gives the ICMP helper its capability (setcap is libcap2-bin's).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
