# The Windows tree (cross-compiled with mingw-w64, see toolchains/): the
# libraries that need no SDL, Vulkan or Qt, the importer and their tests.
# Libraries with no Windows package here are built from source: GoogleTest
# from Debian's googletest sources, libspng from its Debian source package
# (scripts/setup unpacks it under .deps/); fmt and nlohmann-json are used
# header-only from the host's packages.

set(ZEF_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps CACHE PATH "Unpacked source packages (scripts/setup)")
set(ZEF_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")

# Windows 10 and later; Unicode entry points; no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN _FILE_OFFSET_BITS=64)

# Header-only libraries from the host: only their own folders are put on the
# include path, never the host's /usr/include.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir fmt nlohmann)
  if(NOT EXISTS ${host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(zef_fmt_header_only INTERFACE)
target_include_directories(zef_fmt_header_only SYSTEM INTERFACE ${host_headers})
target_compile_definitions(zef_fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS zef_fmt_header_only)
add_library(zef_json_header_only INTERFACE)
target_include_directories(zef_json_header_only SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS zef_json_header_only)
set(nlohmann_json_FOUND TRUE)

find_package(ZLIB REQUIRED)

file(GLOB spng_dirs LIST_DIRECTORIES true ${ZEF_DEPS_DIR}/libspng-*)
list(FILTER spng_dirs EXCLUDE REGEX "\\.(tar|dsc|xz|gz)")
if(NOT spng_dirs)
  message(FATAL_ERROR "libspng's sources are missing under ${ZEF_DEPS_DIR} (run scripts/setup)")
endif()
list(GET spng_dirs 0 spng_dir)
add_library(zef_spng STATIC ${spng_dir}/spng/spng.c)
target_include_directories(zef_spng SYSTEM PUBLIC ${spng_dir}/spng)
target_compile_definitions(zef_spng PUBLIC SPNG_STATIC)
target_link_libraries(zef_spng PUBLIC ZLIB::ZLIB)

if(ZEF_BUILD_TESTS)
  enable_testing()
  # The programs run under Wine in a prefix of the tree's own, quietly; the
  # prefix is made once before the tests, which would otherwise race to make it.
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "the Windows tests need Wine (run scripts/setup)")
  endif()
  set(ZEF_WINE_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all")
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES ENVIRONMENT "${ZEF_WINE_ENVIRONMENT}"
                       FIXTURES_SETUP wine_prefix TIMEOUT 300)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZEF_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endif()
