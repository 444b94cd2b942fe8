# A nested CMake build (the helper for another processor) within the job limit of the build that starts it.
# Ninja 1.11 neither lends its job slots to a ninja it starts nor takes part in make's jobserver, and CMake 3.25's
# ExternalProject has nothing for a Ninja build either: a nested ninja, one job of `ninja -j4`, ran its own
# processors + 2 compilers beside the other 3. So the nested build waits until the rest of the build is done and then
# runs with the caller's job limit (scripts/build-within-caller-jobs), and the two never run at once.
include(ExternalProject)
set(MURVO_BUILD_WITHIN_CALLER_JOBS ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-within-caller-jobs)

# ExternalProject_Add(name ARGN), its build run as described above and nothing installed (an empty INSTALL_COMMAND
# cannot be handed in through ARGN, which drops empty arguments, and the default would install into the system's
# prefix). `cmake --build --target <name>` therefore builds the whole project first.
function(murvo_nested_build name)
  ExternalProject_Add(${name} ${ARGN}
    BUILD_COMMAND ${MURVO_BUILD_WITHIN_CALLER_JOBS} ${CMAKE_COMMAND} <BINARY_DIR>
    INSTALL_COMMAND "")
  # Deferred calls read their arguments when they run: the name is put in now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL murvo_nested_build_last ${name})")
endfunction()

# Every target defined in `folder` and the folders below it.
function(murvo_targets_below folder result)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below ${folders})
    murvo_targets_below(${below} belowTargets)
    list(APPEND targets ${belowTargets})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Whether `target` is built after `other`, through the dependencies it was given or the libraries it links.
function(murvo_built_after target other result)
  set(${result} OFF PARENT_SCOPE)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(alias ${current} ALIASED_TARGET)
    if(alias)
      set(current ${alias})
    endif()
    if(current STREQUAL other)
      set(${result} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(manual ${current} MANUALLY_ADDED_DEPENDENCIES)
    get_target_property(type ${current} TYPE)
    set(linked "")
    if(NOT type STREQUAL "UTILITY")
      get_target_property(linked ${current} LINK_LIBRARIES)
    endif()
    foreach(next ${manual} ${linked})
      if(next AND NOT next MATCHES "^\\$<|^-")
        list(APPEND pending ${next})
      endif()
    endforeach()
  endwhile()
endfunction()

# Run at the end of the top folder, once every target exists: the nested build waits for every target of the
# default build except those that wait for it.
function(murvo_nested_build_last name)
  murvo_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(aside ${target} EXCLUDE_FROM_ALL)
    if(target STREQUAL name OR type STREQUAL "INTERFACE_LIBRARY" OR aside)
      continue()
    endif()
    murvo_built_after(${target} ${name} waits)
    if(NOT waits)
      add_dependencies(${name} ${target})
    endif()
  endforeach()
endfunction()
