# Run by `cmake --install` (and so by cpack) after the programs are in place, when they are installed stripped
# (install/strip, and the Debian package): the compilers' notes go, as Debian's own packaging strips them, and the
# helper for servers of this machine's processor, when it is the installed helper itself, is not shipped a second
# time: the folder of server builds links to it, and checksums.json gives the program's digest, which the
# application's set-up checks before it packs and uploads the program.
# Set before: MURVO_BINDIR, MURVO_SERVER_FOLDER (relative to the prefix), MURVO_SERVER_PROCESSOR (empty without a
# packed server build).
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(helper "${root}/${MURVO_BINDIR}/murvo")
foreach(program DunmerrowMurvo murvo)
  execute_process(COMMAND objcopy --remove-section=.comment "${root}/${MURVO_BINDIR}/${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(servers "${root}/${MURVO_SERVER_FOLDER}")
set(packed "${servers}/murvo-${MURVO_SERVER_PROCESSOR}.gz")
if(NOT MURVO_SERVER_PROCESSOR OR NOT EXISTS "${packed}")
  return()
endif()
execute_process(COMMAND gzip -dc "${packed}" OUTPUT_FILE "${packed}.program" COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 "${packed}.program" serverDigest)
file(REMOVE "${packed}.program")
file(SHA256 "${helper}" helperDigest)
if(NOT serverDigest STREQUAL helperDigest)
  message(STATUS "The server helper differs from the installed one: both are kept")
  return()
endif()
file(REMOVE "${packed}")
file(RELATIVE_PATH target "${servers}" "${helper}")
file(CREATE_LINK "${target}" "${servers}/murvo-${MURVO_SERVER_PROCESSOR}" SYMBOLIC)
file(READ "${servers}/checksums.json" checksums)
string(JSON checksums SET "${checksums}" "${MURVO_SERVER_PROCESSOR}" "\"${helperDigest}\"")
file(WRITE "${servers}/checksums.json" "${checksums}\n")
message(STATUS "Server helper for ${MURVO_SERVER_PROCESSOR}: ${servers}/murvo-${MURVO_SERVER_PROCESSOR} -> ${target}")
