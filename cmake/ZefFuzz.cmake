# libFuzzer build: clang with coverage instrumentation and sanitizers on every
# library, each fuzz target a CTest that runs for ZEF_FUZZ_SECONDS.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZEF_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-16)")
endif()
# libstdc++ 12 hides std::expected from clang releases that report an older
# concepts level although they implement what <expected> needs.
add_compile_definitions(__cpp_concepts=202002L)
add_compile_options(-Wno-macro-redefined -Wno-builtin-macro-redefined
                    -fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
enable_testing()

# zef_add_fuzz_targets(DEPS ...): one target per fuzz/*.cpp; seeds in fuzz/corpus/<name>/.
function(zef_add_fuzz_targets)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${work})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    set(dirs ${work})
    if(EXISTS ${seeds})
      list(APPEND dirs ${seeds})
    endif()
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${ZEF_FUZZ_SECONDS} -rss_limit_mb=2048
                     -timeout=10 -print_final_stats=1 ${dirs})
    set_tests_properties(${name} PROPERTIES LABELS fuzz
                         TIMEOUT 600
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
endfunction()
