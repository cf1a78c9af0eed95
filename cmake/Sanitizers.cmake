# Instrumentation for the whole tree: AddressSanitizer and UndefinedBehaviorSanitizer
# (KESTROVE_SANITIZE), and for the fuzz tree also the fuzzer's coverage (KESTROVE_FUZZERS), so
# every library a fuzz target calls reports its edges.
if(NOT (KESTROVE_SANITIZE OR KESTROVE_FUZZERS))
  return()
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
if(KESTROVE_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang puts its sanitizer runtime statically into executables only, which leaves the runtime's
  # symbols undefined in the modules and libraries linked with -Wl,--no-undefined. The shared
  # runtime serves executables and the modules they load alike; it lives in clang's own folder,
  # which every binary of the build tree is told to search.
  add_link_options(-shared-libsan)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE runtime_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND CMAKE_BUILD_RPATH ${runtime_dir})
  # The shared runtime must be the first library an executable needs. Linking with
  # -fsanitize=fuzzer puts the C++ library ahead of it, so the fuzz targets link the fuzzer's
  # archive by name instead (see fuzz/).
  set(KESTROVE_FUZZER_RUNTIME ${runtime_dir}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a)
endif()
