# Where an installed Tollanby keeps its files, and the Debian package made from them (cpack -G DEB, which
# scripts/package.sh runs). The programs find their help and picture in ../share/tollanby beside their bin folder, and
# the machine-wide settings in ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tollanby (/etc/tollanby for the package).

install(TARGETS tollanby tollanby-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${TOLLANBY_MODULES} LIBRARY DESTINATION ${TOLLANBY_INSTALL_MODULE_DIR})
install(TARGETS tollanby-password-check RUNTIME DESTINATION ${TOLLANBY_INSTALL_MODULE_DIR})
install(FILES help/Tollanby.html resources/ProductLogo.png DESTINATION ${CMAKE_INSTALL_DATADIR}/tollanby)
install(FILES resources/Installation.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tollanby)
install(FILES resources/tollanby.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME example.quorrel.Tollanby.svg)
foreach(size 48 128 256)
  install(FILES resources/icons/tollanby-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME example.quorrel.Tollanby.png)
endforeach()
install(FILES resources/example.quorrel.Tollanby.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/example.quorrel.Tollanby.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tollanby)
# Manual pages and the changelog are installed compressed, as man and Debian expect them.
set(compressed_files)
foreach(source man/tollanby.1 man/tollanby-admin.1 resources/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
    COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/${source}' > '${compressed}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed_files ${compressed})
endforeach()
add_custom_target(compressed_files ALL DEPENDS ${compressed_files})
install(FILES ${PROJECT_BINARY_DIR}/compressed/tollanby.1.gz ${PROJECT_BINARY_DIR}/compressed/tollanby-admin.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/compressed/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tollanby)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tollanby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorrel WA Pty Ltd")
set(CPACK_PACKAGE_CONTACT "Quorrel WA Pty Ltd <support@quorrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Student ID and transit concession cards for school offices")
set(CPACK_PACKAGE_DESCRIPTION "Tollanby keeps one record per student, takes or imports each student's photo,
crops it, and sends card orders to the card bureau by e-mail or into a folder.
Records also come from CSV exports of school systems and from a School
Information System over ODBC.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.quorrel.example/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries it links are found by dpkg-shlibdeps; what it loads or runs by name is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-odbc, xdg-utils")
# No mail system is pulled in: Debian's default one is set up for this computer only and would take card orders it
# cannot deliver. Orders go by SMTP unless the office chooses the desktop's mail system and has set one up.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-odbc, libqt6sql6-psql, libsane1, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sane-utils, libsqliteodbc, www-browser, msmtp-mta")
# The installation settings are the administrator's: kept on upgrade and removal unless purged.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/tollanby/Installation.ini\n")
include(CPack)
