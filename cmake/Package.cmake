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
# Beside the libraries found from the programs: sessions run in tmux, the application opens libcrypto when the phone
# link first encrypts (so it is not among the libraries found), servers are reached by ssh and new sessions open in a
# terminal emulator.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tmux, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, xterm | x-terminal-emulator")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Two builds of one commit make the same package: every date in it is the last commit's (SOURCE_DATE_EPOCH, which
# cpack's archives follow), found again at every build, and no file names the build folder.
set(MURVO_SOURCE_DATE ${CMAKE_BINARY_DIR}/debian/source-date-epoch)
add_custom_target(package-date
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DOUTPUT=${MURVO_SOURCE_DATE}
          -P ${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake
  BYPRODUCTS ${MURVO_SOURCE_DATE}
  VERBATIM)
file(WRITE ${CMAKE_BINARY_DIR}/debian/cpack-project.cmake
     "file(STRINGS \"${MURVO_SOURCE_DATE}\" epoch)\nset(ENV{SOURCE_DATE_EPOCH} \"\${epoch}\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/debian/cpack-project.cmake)

# The documents Debian asks for: copyright, changelog (the name a native package's takes), the notes on the
# per-user helper, and the manual pages and the AppStream metadata, written for the version the programs carry
# (scripts/make-package-documents).
set(MURVO_PACKAGE_DOCS ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)
set(documents ${CMAKE_BINARY_DIR}/debian/documents)
set(pages ${documents}/changelog.gz ${documents}/murvo.1.gz ${documents}/DunmerrowMurvo.1.gz
    ${documents}/org.dunmerrow.murvo.metainfo.xml)
add_custom_command(OUTPUT ${pages}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-package-documents ${CMAKE_SOURCE_DIR} $<TARGET_FILE:murvo>
          ${PROJECT_VERSION} ${MURVO_SOURCE_DATE} ${documents}
  DEPENDS murvo package-date ${MURVO_SOURCE_DATE} ${debian}/changelog ${debian}/DunmerrowMurvo.1.in
          ${CMAKE_SOURCE_DIR}/Sources/Skiffwatch/App/org.dunmerrow.murvo.metainfo.xml
          ${CMAKE_SOURCE_DIR}/scripts/make-package-documents
  VERBATIM)
add_custom_target(package-documents ALL DEPENDS ${pages})
install(FILES ${debian}/copyright ${debian}/README.Debian ${documents}/changelog.gz DESTINATION ${MURVO_PACKAGE_DOCS})
install(FILES ${documents}/murvo.1.gz ${documents}/DunmerrowMurvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${documents}/org.dunmerrow.murvo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${CPACK_PACKAGE_NAME})
# After the programs are installed: see PackageInstall.cmake.
set(serverProcessor "")
if(MURVO_PORTABLE_LINK AND NOT MURVO_SANITIZE)
  set(serverProcessor ${CMAKE_SYSTEM_PROCESSOR})
endif()
install(CODE "set(MURVO_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(MURVO_SERVER_FOLDER lib/dunmerrow-murvo/linux)
  set(MURVO_SERVER_PROCESSOR \"${serverProcessor}\")
  include(${CMAKE_CURRENT_LIST_DIR}/PackageInstall.cmake)")
# Last, where SOURCE_DATE_EPOCH is set (by cpack, from the file above): every installed file and folder takes that
# date, as cpack's archives keep the files' own.
install(CODE "if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND find \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" -exec touch --no-dereference
                            --date=@\$ENV{SOURCE_DATE_EPOCH} {} + COMMAND_ERROR_IS_FATAL ANY)
  endif()")
include(CPack)
