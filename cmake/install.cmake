# Installation on Linux: `cmake --install <build> [--prefix P]`.
# The prefix decides the scope when the files are installed:
#   a prefix inside $HOME (e.g. ~/.local): Lumaslice.so into ~/.vst, the bank
#     into P/share/lumaslice, the setting into $XDG_CONFIG_HOME (~/.config);
#   any other prefix (/usr, /usr/local, /opt/...): Lumaslice.so into P/lib/vst,
#     the bank into P/share/lumaslice, the setting into /etc/xdg.
# LUMASLICE_VST_DIR and LUMASLICE_CONFIG_DIR (cache or environment) override the
# two folders. DESTDIR stages everything; the setting names the final folder.
# Every installed file is listed in <build>/install_manifest.txt (uninstall:
# docs/bank-format.md). Windows installation is the installer's.
if(WIN32)
  return()
endif()

set(LUMASLICE_VST_DIR "" CACHE PATH "Folder for Lumaslice.so (empty: chosen by the prefix)")
set(LUMASLICE_CONFIG_DIR "" CACHE PATH "XDG configuration folder for the bank setting (empty: chosen by the prefix)")
get_property(lumaslice_factory_bank GLOBAL PROPERTY LUMASLICE_FACTORY_BANK)

install(CODE "
  set(LUMASLICE_PLUGIN_FILE \"$<TARGET_FILE:Lumaslice>\")
  set(LUMASLICE_BANK_FILE \"${lumaslice_factory_bank}\")
  set(LUMASLICE_STAGING_DIR \"${CMAKE_BINARY_DIR}/install-setting\")
  set(LUMASLICE_VST_DIR \"${LUMASLICE_VST_DIR}\")
  set(LUMASLICE_CONFIG_DIR \"${LUMASLICE_CONFIG_DIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_lumaslice.cmake\")
")
