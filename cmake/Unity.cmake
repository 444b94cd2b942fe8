# Unity builds: a target's sources compiled a few at a time, each batch as one translation unit that includes them.
# Every test and view source parses the same Qt, gtest and model headers, and parsing them is most of a sanitized
# build's time, so a batch of eight costs little more than one of its sources.
#
# CMake's own unity build includes the sources by absolute path, which makes every clone in another folder miss the
# compiler cache; these batches include them by their path relative to the batch, so a clone whose build folder sits
# at the same place in it (build/test for ./test.sh) finds the objects another clone left.
option(MURVO_UNITY_BUILD "Compile each target's sources in batches of MURVO_UNITY_BATCH (faster full builds)" ON)
set(MURVO_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

# Batches the target's .cpp sources at the end of the current folder's CMakeLists.txt, once their properties are set.
function(murvo_unity target)
  if(MURVO_UNITY_BUILD)
    # Deferred calls read their arguments when they run: the name is put in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL murvo_unity_now ${target})")
  endif()
endfunction()

# A source compiled with its own definitions, options or precompiled-header choice keeps its own translation unit.
function(murvo_unity_alone source result)
  set(${result} OFF PARENT_SCOPE)
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS
                   SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(value ${source} ${property})
    if(value)
      set(${result} ON PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(murvo_unity_now target)
  get_target_property(sources ${target} SOURCES)
  set(batchable "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "_autogen/")
      continue()
    endif()
    get_filename_component(source ${source} ABSOLUTE)
    murvo_unity_alone(${source} alone)
    if(NOT alone)
      list(APPEND batchable ${source})
    endif()
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    return()
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(batch 0)
  set(content "")
  set(inBatch 0)
  foreach(source ${batchable})
    file(RELATIVE_PATH relative ${folder} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR inBatch "${inBatch} + 1")
    if(inBatch EQUAL MURVO_UNITY_BATCH)
      murvo_unity_write(${target} ${folder} ${batch} "${content}")
      math(EXPR batch "${batch} + 1")
      set(content "")
      set(inBatch 0)
    endif()
  endforeach()
  if(inBatch GREATER 0)
    murvo_unity_write(${target} ${folder} ${batch} "${content}")
  endif()
  # Still sources of the target, so Qt's moc scans them, but compiled only through their batch.
  set_source_files_properties(${batchable} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

function(murvo_unity_write target folder batch content)
  set(file ${folder}/${target}_${batch}.cpp)
  # Written only when its list changed, so a new configuration rebuilds nothing.
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE ${file})
  # GCC warns about every class with a file-local base once the file is included rather than compiled itself.
  set_source_files_properties(${file} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON
                                                 COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
