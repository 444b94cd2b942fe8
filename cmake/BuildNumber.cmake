# Run at every build (cmake -P): writes OUTPUT, the source that gives the application its build number, the count of
# commits up to the last one in SOURCE (none outside a repository). OUTPUT is rewritten only when the number changed,
# so that the application is compiled and linked again only then.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE number
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT number MATCHES "^[0-9]+$")
  set(number "")
endif()
file(CONFIGURE OUTPUT ${OUTPUT}
     CONTENT "#include \"Skiffwatch/App/AppInfo.hpp\"\n\nconst std::string_view murvo::AppInfo::buildNumber = \"@number@\";\n"
     @ONLY)
