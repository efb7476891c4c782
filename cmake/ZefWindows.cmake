# The Windows tree (cross-compiled with mingw-w64, see toolchains/): the
# libraries, the importer, the game program, the installer and their tests. Libraries with no
# Windows package here are built from source: GoogleTest from Debian's
# googletest sources, libspng, SDL2, FreeType and HarfBuzz from their Debian
# source packages (ZefWindowsLibraries.cmake); fmt, nlohmann-json, glm and
# the Vulkan headers are used header-only from the host's packages. Qt is
# built by scripts/windows-qt from Debian's qt6-base source package.

set(ZEF_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
include(ZefWindowsLibraries)

# Windows 10 and later; Unicode entry points; no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN _FILE_OFFSET_BITS=64)

# Header-only libraries from the host: only their own folders are put on the
# include path, never the host's /usr/include.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir fmt nlohmann glm vulkan vk_video)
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

add_library(zef_glm_header_only INTERFACE)
target_include_directories(zef_glm_header_only SYSTEM INTERFACE ${host_headers})
add_library(glm::glm ALIAS zef_glm_header_only)
# The Vulkan headers only: the engine opens the loader (vulkan-1.dll) itself.
add_library(zef_vulkan_headers INTERFACE)
target_include_directories(zef_vulkan_headers SYSTEM INTERFACE ${host_headers})
add_library(Vulkan::Headers ALIAS zef_vulkan_headers)

# Qt for the installer: static Core, Gui, Widgets and Test with the Windows
# and offscreen platform plug-ins, installed by scripts/windows-qt under
# .deps/qt6-windows-<version>-<key>. The host's Qt of the same version gives
# the tools (moc, rcc, uic).
file(GLOB qt_builds LIST_DIRECTORIES true ${ZEF_DEPS_DIR}/qt6-windows-*)
set(qt_found "")
foreach(dir IN LISTS qt_builds)
  if(EXISTS ${dir}/.complete)
    set(qt_found ${dir})
  endif()
endforeach()
set(ZEF_QT_DIR "${qt_found}" CACHE PATH "Qt for Windows (scripts/windows-qt)")
if(NOT EXISTS "${ZEF_QT_DIR}/.complete")
  # A Qt of another configuration replaced the one named before.
  set(ZEF_QT_DIR "${qt_found}" CACHE PATH "Qt for Windows (scripts/windows-qt)" FORCE)
endif()
if(NOT ZEF_QT_DIR)
  message(FATAL_ERROR "Qt for Windows is missing under ${ZEF_DEPS_DIR} (run scripts/windows-qt)")
endif()
file(GLOB qt_host_cmake_dir LIST_DIRECTORIES true /usr/lib/*/cmake/Qt6HostInfo)
if(NOT qt_host_cmake_dir)
  message(FATAL_ERROR "the host's Qt is missing (run scripts/setup)")
endif()
cmake_path(GET qt_host_cmake_dir PARENT_PATH QT_HOST_PATH_CMAKE_DIR)
set(QT_HOST_PATH /usr)
list(APPEND CMAKE_FIND_ROOT_PATH ${ZEF_QT_DIR})
set(Qt6_DIR ${ZEF_QT_DIR}/lib/cmake/Qt6)

# The programs run under Wine in a prefix of the tree's own, quietly: the
# build's own tool (the upscaler's shader text) and the tests. The tests make
# the prefix once first, since they would otherwise race to make it; its user
# folders are its own, and shortcuts in its Start menu make no menu entries
# on the host (winemenubuilder is off).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the Windows tree needs Wine (run scripts/setup)")
endif()
set(ZEF_WINE_ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=winemenubuilder.exe=d")

if(ZEF_BUILD_TESTS)
  enable_testing()
  add_test(NAME wine_prefix COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/windows-wine-prefix
                                    ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine_prefix PROPERTIES ENVIRONMENT "${ZEF_WINE_ENVIRONMENT}"
                       FIXTURES_SETUP wine_prefix TIMEOUT 300)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZEF_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endif()
