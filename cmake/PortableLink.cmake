# How the helper is linked. Claude Code starts it for every hook and status line, and servers of any distribution run
# the same build: with MURVO_PORTABLE_LINK it needs only glibc at start and spends no time in the dynamic loader.

# ICU and libcrypto: static archives in a program linked the portable way (ICU's data is then inside it), the shared
# libraries everywhere else, so that a program that also loads them through Qt holds one copy. The choice follows the
# MURVO_PORTABLE_LINK property of the program being linked.
set(portable "$<BOOL:$<TARGET_PROPERTY:MURVO_PORTABLE_LINK>>")
add_library(murvo_icu INTERFACE)
add_library(murvo_crypto INTERFACE)
target_include_directories(murvo_icu INTERFACE ${ICU_INCLUDE_DIRS})
target_include_directories(murvo_crypto INTERFACE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(murvo_icu INTERFACE "$<$<NOT:${portable}>:ICU::uc;ICU::i18n;ICU::data>")
# A program with MURVO_CRYPTO_ON_DEMAND opens the shared libcrypto at its first use instead (the desktop application:
# Sources/Skiffwatch/App/CryptoOnDemand.cpp).
set(cryptoOnDemand "$<BOOL:$<TARGET_PROPERTY:MURVO_CRYPTO_ON_DEMAND>>")
target_link_libraries(murvo_crypto INTERFACE "$<$<NOT:$<OR:${portable},${cryptoOnDemand}>>:OpenSSL::Crypto>")
if(MURVO_PORTABLE_LINK)
  foreach(part i18n uc data)
    find_library(MURVO_ICU_${part}_STATIC NAMES libicu${part}.a REQUIRED)
  endforeach()
  find_library(MURVO_LIBCRYPTO_STATIC NAMES libcrypto.a REQUIRED)
  # libcrypto's only start-up code probes the processor's features (CPUID on x86-64, the hardware capabilities on
  # aarch64) at every start of the program, also for a hook or status line that does no cryptography. The copy
  # linked here leaves it out; libcrypto runs the same probe in its own initialisation, before its first operation.
  set(MURVO_LIBCRYPTO_ON_DEMAND ${CMAKE_BINARY_DIR}/libcrypto-on-demand.a)
  execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.init --remove-section=.init_array
                          ${MURVO_LIBCRYPTO_STATIC} ${MURVO_LIBCRYPTO_ON_DEMAND}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MURVO_LIBCRYPTO_STATIC})
  target_link_libraries(murvo_icu INTERFACE
    "$<${portable}:${MURVO_ICU_i18n_STATIC};${MURVO_ICU_uc_STATIC};${MURVO_ICU_data_STATIC};${CMAKE_DL_LIBS}>"
    Threads::Threads)
  target_link_libraries(murvo_crypto INTERFACE "$<${portable}:${MURVO_LIBCRYPTO_ON_DEMAND};${CMAKE_DL_LIBS}>"
                        Threads::Threads)
endif()

# The executable's own link: libstdc++ and libgcc inside, no position-independent executable (nothing to relocate at
# start), only the libraries and the functions that are used, and with LLVM's linker the functions a hook and the
# status line run first, in the order of ORDER_FILE (scripts/helper-start-order writes it): a hook's code then lies
# on a few pages, and each page of code a run touches costs it a page fault.
function(murvo_portable_executable target)
  cmake_parse_arguments(ARG "" "ORDER_FILE" "" ${ARGN})
  if(NOT MURVO_PORTABLE_LINK)
    return()
  endif()
  # One page above the usual base: the segments' addresses are then never congruent to their file offsets modulo
  # 2 MiB, so the kernel maps the 30 MB of ICU data page by page rather than in 2 MiB blocks, which would add about
  # 10 MB of resident memory to a status line. On aarch64 the page is the largest its kernels use, 64 KiB.
  set(textSegment 0x401000)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(textSegment 0x410000)
  endif()
  set_target_properties(${target} PROPERTIES MURVO_PORTABLE_LINK ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -no-pie -Wl,--as-needed -Wl,--gc-sections)
  if(MURVO_LINKER_LLD AND NOT CMAKE_CROSSCOMPILING)
    # A function of the list that a build does not have (another compiler inlined it, the code changed) is skipped.
    target_link_options(${target} PRIVATE -Wl,--image-base=${textSegment}
                        -Wl,--symbol-ordering-file=${ARG_ORDER_FILE} -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_ORDER_FILE})
  else()
    target_link_options(${target} PRIVATE -Wl,-Ttext-segment=${textSegment})
  endif()
  target_link_libraries(${target} PRIVATE GlibcCompat)
endfunction()
