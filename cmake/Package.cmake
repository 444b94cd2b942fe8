# The Debian package: `cmake --build <build> --target package` on a Release build writes
# dunmerrow-murvo_<version>_<architecture>.deb with what `cmake --install` puts in place (the programs stripped),
# the copyright and changelog Debian asks for, and the library packages the programs need, found from them.
include(GNUInstallDirs)
murvo_brand(name MURVO_PRODUCT_NAME)
murvo_brand(supportMail MURVO_SUPPORT_MAIL)
murvo_brand(website MURVO_WEBSITE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dunmerrow-murvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR dunmerrow)
set(CPACK_PACKAGE_CONTACT "${MURVO_PRODUCT_NAME} <${MURVO_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "overview of every Claude Code session, on the desktop and on servers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A floating panel and a tray icon show every Claude Code session of this
machine and of Linux servers reached by ssh: what each one waits for, its next
steps and the usage limits. The command-line helper murvo is Claude Code's hook
and status-line command, records what sessions report, serves a machine's state
over ssh and links a phone through an end-to-end encrypted relay.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MURVO_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries found from the programs: sessions run in tmux, servers are reached by ssh and new sessions
# open in a terminal emulator.
set(CPACK_DEBIAN_PACKAGE_DEPENDS tmux)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, xterm | x-terminal-emulator")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(MURVO_PACKAGE_DOCS ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
string(TIMESTAMP MURVO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${MURVO_PACKAGE_DOCS})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${CPACK_PACKAGE_NAME})
include(CPack)
