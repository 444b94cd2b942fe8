# Run at every build (cmake -P): writes OUTPUT with the date the package and its documents carry, in seconds since
# 1970: SOURCE_DATE_EPOCH of the build's environment, else the last commit's in SOURCE, else the one written before
# (else now). OUTPUT is rewritten only when the date changed, so what is made from it is made again only then.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  if(EXISTS ${OUTPUT})
    return()
  endif()
  string(TIMESTAMP epoch "%s" UTC)
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${epoch}\n")
