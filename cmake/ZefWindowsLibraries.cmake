# The libraries the Windows tree builds from Debian's source packages
# (scripts/setup unpacks them under .deps/ with apt-get source): libspng,
# SDL2, FreeType and HarfBuzz, each with only what zef uses. Included before
# the tree's own compile definitions, which are not theirs.

set(ZEF_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps CACHE PATH "Unpacked source packages (scripts/setup)")

# zef_source_package(<var> <package>): the unpacked folder of a source package.
function(zef_source_package var package)
  file(GLOB dirs LIST_DIRECTORIES true ${ZEF_DEPS_DIR}/${package}-*)
  list(FILTER dirs EXCLUDE REGEX "\\.(tar|dsc|xz|gz|asc)")
  if(NOT dirs)
    message(FATAL_ERROR "${package}'s sources are missing under ${ZEF_DEPS_DIR} (run scripts/setup)")
  endif()
  list(GET dirs 0 dir)
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# The static zlib: the programs need no DLL beside them.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

zef_source_package(spng_dir libspng)
add_library(zef_spng STATIC ${spng_dir}/spng/spng.c)
target_include_directories(zef_spng SYSTEM PUBLIC ${spng_dir}/spng)
target_compile_definitions(zef_spng PUBLIC SPNG_STATIC)
target_link_libraries(zef_spng PUBLIC ZLIB::ZLIB)

# SDL2 through its own build: a static library with video (Windows and the
# dummy driver, Vulkan surfaces), events, audio (WASAPI, DirectSound, the
# dummy driver), joysticks and game controllers (XInput, DirectInput, raw
# input), threads, timers and message boxes. No renderer, OpenGL, sensors,
# power, locale, HIDAPI, tests or SDL2main.
zef_source_package(sdl_dir libsdl2)
foreach(option SDL_SHARED SDL_TEST SDL_RENDER SDL_RENDER_D3D SDL_OPENGL SDL_OPENGLES SDL_POWER
               SDL_SENSOR SDL_LOCALE SDL_MISC SDL_FILESYSTEM SDL_HIDAPI SDL_DISKAUDIO
               SDL_OFFSCREEN SDL_CCACHE SDL2_DISABLE_INSTALL_DOCS)
  set(${option} OFF CACHE BOOL "" FORCE)
endforeach()
foreach(option SDL_STATIC SDL2_DISABLE_SDL2MAIN SDL2_DISABLE_INSTALL SDL2_DISABLE_UNINSTALL
               SDL_VULKAN)
  set(${option} ON CACHE BOOL "" FORCE)
endforeach()
add_subdirectory(${sdl_dir} ${CMAKE_BINARY_DIR}/sdl2 EXCLUDE_FROM_ALL SYSTEM)
# The engine names its headers both as <SDL.h> and as <SDL2/SDL.h>.
set(sdl_prefix ${CMAKE_BINARY_DIR}/sdl2-include)
file(MAKE_DIRECTORY ${sdl_prefix})
if(NOT EXISTS ${sdl_prefix}/SDL2)
  file(CREATE_LINK ${CMAKE_BINARY_DIR}/sdl2/include ${sdl_prefix}/SDL2 SYMBOLIC)
endif()
# SDL2::SDL2 is SDL's own name of its static library here.
target_include_directories(SDL2-static SYSTEM INTERFACE ${sdl_prefix})
# Our programs have their own main.
target_compile_definitions(SDL2-static INTERFACE SDL_MAIN_HANDLED)

# FreeType: TrueType fonts (the sfnt tables, the bytecode hinter, glyph
# names) and the anti-aliasing rasteriser; WOFF through the system's zlib.
zef_source_package(freetype_dir freetype)
set(freetype_modules ${CMAKE_BINARY_DIR}/freetype-config/zef_ftmodule.h)
file(CONFIGURE OUTPUT ${freetype_modules} CONTENT
"// The FreeType modules of the Windows tree.
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
")
set(ft ${freetype_dir}/src)
add_library(zef_freetype STATIC
            ${ft}/base/ftsystem.c ${ft}/base/ftinit.c ${ft}/base/ftdebug.c ${ft}/base/ftbase.c
            ${ft}/base/ftbitmap.c ${ft}/base/ftmm.c ${ft}/truetype/truetype.c ${ft}/sfnt/sfnt.c
            ${ft}/smooth/smooth.c ${ft}/psnames/psnames.c ${ft}/gzip/ftgzip.c)
target_include_directories(zef_freetype SYSTEM PUBLIC ${freetype_dir}/include)
target_include_directories(zef_freetype PRIVATE ${CMAKE_BINARY_DIR}/freetype-config)
target_compile_definitions(zef_freetype PRIVATE FT2_BUILD_LIBRARY FT_CONFIG_OPTION_SYSTEM_ZLIB
                           "FT_CONFIG_MODULES_H=<zef_ftmodule.h>")
target_link_libraries(zef_freetype PRIVATE ZLIB::ZLIB)

# HarfBuzz: its single-file build, with the FreeType font functions.
zef_source_package(harfbuzz_dir harfbuzz)
add_library(zef_harfbuzz STATIC ${harfbuzz_dir}/src/harfbuzz.cc)
target_include_directories(zef_harfbuzz SYSTEM PUBLIC ${harfbuzz_dir}/src)
target_compile_definitions(zef_harfbuzz PRIVATE HAVE_FREETYPE HAVE_FT_GET_VAR_BLEND_COORDINATES
                           HAVE_FT_SET_VAR_BLEND_COORDINATES HAVE_FT_DONE_MM_VAR
                           HAVE_FT_GET_TRANSFORM)
target_link_libraries(zef_harfbuzz PUBLIC zef_freetype)
