# Installation on Linux. `cmake --install` lays out one prefix the standard way,
# staged with DESTDIR, and everything else works from that staging:
#   scripts/install.sh   copies it to its real place for you or for everyone and
#                        records what it put there for the uninstall;
#   scripts/build-deb.sh packages it.
# So an edition or a bundle needs nothing but its install rule below:
#   lib/vst/              the VST 2 plug-ins (install.sh: ~/.vst for a user)
#   lib/lv2/              LV2 bundles (install.sh: ~/.lv2 for a user)
#   share/lumaslice/      the factory bank
#   /etc/xdg/quillhaven/  the bank setting (install.sh: ~/.config for a user)
#   libexec/lumaslice/    the host tool beside a link to the plug-in it loads
#                         by default; bin/lumaslice links to it
#   share/doc/lumaslice/  the user guide; share/man/man1/ the tool's page
# Windows installation is the installer's.
if(WIN32)
  return()
endif()

set(LUMASLICE_INSTALL_VST_DIR lib/vst)
set(LUMASLICE_INSTALL_LV2_DIR lib/lv2)
get_property(lumaslice_factory_bank GLOBAL PROPERTY LUMASLICE_FACTORY_BANK)

# A live installation goes through scripts/install.sh, which records every
# file it puts in place for its uninstall and calls back here with DESTDIR
# set; a prefix inside $HOME is a user installation (~/.vst, ~/.lv2,
# ~/.config). The rules below are skipped in that first pass, so every install
# rule of ours belongs in this file, after this one.
install(CODE "set(LUMASLICE_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(LUMASLICE_BINARY_DIR \"${CMAKE_BINARY_DIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(scope --system)
    if(NOT "$ENV{HOME}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "/")
      string(FIND "${CMAKE_INSTALL_PREFIX}/" "$ENV{HOME}/" at)
      if(at EQUAL 0)
        set(scope --user)
      endif()
    endif()
    execute_process(COMMAND bash "${LUMASLICE_SOURCE_DIR}/scripts/install.sh" ${scope}
                      --prefix "${CMAKE_INSTALL_PREFIX}" "${LUMASLICE_BINARY_DIR}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the installation failed")
    endif()
    return()
  endif()
]])

# Both editions side by side: they read the one bank through the one setting.
install(TARGETS Lumaslice LumasliceStereo LIBRARY DESTINATION ${LUMASLICE_INSTALL_VST_DIR})
install(FILES "${lumaslice_factory_bank}" DESTINATION share/lumaslice)
# The LV2 bundle as the build lays it out: the binary and its Turtle files.
if(TARGET lumaslice-stereo)
  install(TARGETS lumaslice-stereo lumaslice-stereo-ui LIBRARY DESTINATION ${LUMASLICE_INSTALL_LV2_DIR}/lumaslice-stereo.lv2)
  install(FILES "${LUMASLICE_LV2_BUNDLE}/manifest.ttl" "${LUMASLICE_LV2_BUNDLE}/lumaslice-stereo.ttl"
                "${LUMASLICE_LV2_BUNDLE}/presets.ttl"
          DESTINATION ${LUMASLICE_INSTALL_LV2_DIR}/lumaslice-stereo.lv2)
endif()

# The setting names the bank's folder as the plug-in will find it, so it is
# written at install time, when the prefix is known. Each staging gets its own
# copy: two installs from one build may run at once.
install(CODE "set(LUMASLICE_SETTING_STAGING \"${CMAKE_BINARY_DIR}/install-setting\")")
install(CODE [[
  set(bank_dir "${CMAKE_INSTALL_PREFIX}/share/lumaslice")
  string(LENGTH "${bank_dir}" bank_dir_length)
  if(bank_dir_length GREATER 200)
    message(FATAL_ERROR "The bank folder ${bank_dir} is longer than the 200 bytes the plug-in reads")
  endif()
  string(SHA1 staging_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(staging "${LUMASLICE_SETTING_STAGING}/${staging_key}")
  file(MAKE_DIRECTORY "${staging}")
  file(WRITE "${staging}/path" "${bank_dir}\n")
  file(INSTALL DESTINATION "/etc/xdg/quillhaven/Lumaslice Demo" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${staging}/path")
]])

if(TARGET lumaslice)
  install(TARGETS lumaslice RUNTIME DESTINATION libexec/lumaslice)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/lumaslice.1" DESTINATION share/man/man1)
  # The tool loads the plug-in beside its own file (links resolved), so the
  # plain `lumaslice` on the PATH plays the installed plug-in.
  install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/bin")
    foreach(link "libexec/lumaslice/Lumaslice.so|../../lib/vst/Lumaslice.so"
                 "bin/lumaslice|../libexec/lumaslice/lumaslice")
      string(REPLACE "|" ";" link "${link}")
      list(GET link 0 name)
      list(GET link 1 target)
      file(REMOVE "${root}/${name}")
      file(CREATE_LINK "${target}" "${root}/${name}" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/${name}")
      message(STATUS "Installing: ${root}/${name} -> ${target}")
    endforeach()
  ]])
endif()

install(FILES "${PROJECT_SOURCE_DIR}/docs/user-guide.md" "${PROJECT_SOURCE_DIR}/docs/bank-format.md"
              "${PROJECT_SOURCE_DIR}/docs/editor.png"
        DESTINATION share/doc/lumaslice)
