# lumaslice.exe: the same commands with Windows back-ends (LoadLibrary, an
# own WAV reader and writer, PNG or BMP pictures through MinGW's zlib, a
# Win32 host window). Included by CMakeLists.txt of this folder.
find_library(LUMASLICE_ZLIB NAMES libz.a z REQUIRED)
find_path(LUMASLICE_ZLIB_INCLUDE zlib.h REQUIRED)

file(GLOB command_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmd_*.cpp)
add_library(lumaslice_host STATIC
  args.cpp
  audio_file_common.cpp
  audio_file_wav.cpp
  demo_loop.cpp
  editor_window_win32.cpp
  host_options.cpp
  output_file_win32.cpp
  picture_layout.cpp
  picture_raster.cpp
  plugin_host.cpp
  plugin_library_win32.cpp
  plugin_settings.cpp
  progress.cpp
  render_session.cpp
  step_model.cpp
  ${command_sources})
target_include_directories(lumaslice_host PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(lumaslice_host PRIVATE ${LUMASLICE_ZLIB_INCLUDE})
# `shot` draws our own editor in memory, so it links the plug-in's code.
target_link_libraries(lumaslice_host PUBLIC lumaslice_core lumaslice_bankfile lumaslice_flags ${LUMASLICE_ZLIB} user32 gdi32)

if(TARGET Lumaslice)
  target_compile_definitions(lumaslice_host PRIVATE LUMASLICE_BUILD_PLUGIN="$<TARGET_FILE:Lumaslice>")
endif()

add_executable(lumaslice main.cpp $<TARGET_OBJECTS:lumaslice_embedded_bitmaps>)
target_link_libraries(lumaslice PRIVATE lumaslice_host)
target_compile_definitions(lumaslice_host PRIVATE LUMASLICE_TOOL_VERSION="${PROJECT_VERSION}")

# printf with C99 formats (%zu, %lld) instead of msvcrt's own.
target_compile_definitions(lumaslice_host PUBLIC __USE_MINGW_ANSI_STDIO=1)
# GCC 12 warns of overlapping copies inside std::string at -O3 where there
# are none (GCC bug 105329).
target_compile_options(lumaslice_host PRIVATE -Wno-restrict)
