# Project-wide helpers: warnings, libraries, test executables, benchmarks.
# Sources are collected by glob so that a new module is one new file.

function(zef_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZEF_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiled headers for a target. With them GCC 12 inlines libstdc++'s
# string copies differently and then reports them as out-of-bounds accesses
# (its known false positives), so those checks are off where one is used.
function(zef_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                              -Wno-stringop-overread)
  endif()
endfunction()

# zef_add_library(<target> [DEPS ...] [PRIVATE_DEPS ...] [PCH header ...])
# Builds a static library from src/**/*.cpp with the public headers in include/.
# PCH names headers most of the sources include, compiled once for the library.
function(zef_add_library target)
  cmake_parse_arguments(ARG "" "ALIAS" "DEPS;PRIVATE_DEPS;EXCLUDE;PCH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${target} STATIC ${srcs})
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${target})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  zef_target_warnings(${target})
  if(ARG_PCH)
    zef_precompile_headers(${target} ${ARG_PCH})
  endif()
endfunction()

# zef_add_tests(<name> [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT s] [PROPERTIES name value ...]
#               [WINDOWS_FILTER filter])
# One GoogleTest executable <name>; without SOURCES it takes tests/**/*.cpp.
# PROPERTIES adds test properties of one value each (test discovery splits lists).
# WINDOWS_FILTER is the Windows tree's --gtest_filter (tests that cannot run there).
# PCH names headers most of the sources include, compiled once for the program.
function(zef_add_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT;WINDOWS_FILTER" "SOURCES;DEPS;LABELS;PROPERTIES;PCH" ${ARGN})
  if(NOT ZEF_BUILD_TESTS)
    return()
  endif()
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zef_testkit GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  zef_target_warnings(${name})
  list(LENGTH srcs source_count)
  if(source_count GREATER 4)
    zef_precompile_headers(${name} <gtest/gtest.h> <algorithm> <cstdint> <string> <vector>
                           ${ARG_PCH})
  endif()
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  if(WIN32)
    # Under Wine each start costs a second: one test per program.
    set(args)
    if(ARG_WINDOWS_FILTER)
      set(args --gtest_filter=${ARG_WINDOWS_FILTER})
    endif()
    # From the tree's top, where sources named relative to it resolve.
    add_test(NAME ${name} COMMAND ${name} ${args} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "${labels}" ${ARG_PROPERTIES}
                         ENVIRONMENT "${ZEF_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine_prefix)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}" ${ARG_PROPERTIES})
endfunction()

# zef_add_benchmark(<name> SOURCES ... DEPS ...)
function(zef_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark
                                        benchmark::benchmark_main)
  zef_target_warnings(${name})
endfunction()

# zef_source_definitions(<target> NAME=VALUE ...)
# Defines each NAME only in the target's sources that mention it. Paths of the
# tree (data folders, built programs) then reach the few files that read them,
# and the target's other files compile alike in every tree.
function(zef_source_definitions target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(def IN LISTS ARGN)
    string(REGEX REPLACE "=.*" "" name "${def}")
    foreach(src IN LISTS srcs)
      if(NOT IS_ABSOLUTE "${src}")
        set(src ${dir}/${src})
      endif()
      file(STRINGS ${src} uses REGEX "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)" LIMIT_COUNT 1)
      if(uses)
        set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY
                     COMPILE_DEFINITIONS "${def}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The font the programs ship with (DejaVu Sans of Debian's fonts-dejavu-core,
# installed by scripts/setup) and its licence: both empty when it is missing.
function(zef_shipped_font_paths font_var licence_var)
  find_file(ZEF_SHIPPED_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(ZEF_SHIPPED_FONT_LICENCE copyright PATHS /usr/share/doc/fonts-dejavu-core
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(ZEF_SHIPPED_FONT AND ZEF_SHIPPED_FONT_LICENCE)
    set(${font_var} ${ZEF_SHIPPED_FONT} PARENT_SCOPE)
    set(${licence_var} ${ZEF_SHIPPED_FONT_LICENCE} PARENT_SCOPE)
  else()
    message(WARNING "DejaVuSans.ttf or its licence not found: the programs ship without a font")
    set(${font_var} "" PARENT_SCOPE)
    set(${licence_var} "" PARENT_SCOPE)
  endif()
endfunction()
