# The Windows program's resources: the icon as a .ico rendered at build time from the one SVG,
# the application manifest and a version record, in one resource script.
#
# vxt_windows_program_resources(<target>): gives the executable <target> these resources.
include(${CMAKE_CURRENT_LIST_DIR}/../icon/render_icons.cmake)
set(VXT_WINDOWS_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vxt_windows_program_resources target)
  set(out ${CMAKE_BINARY_DIR}/windows_resources)
  set(ico ${out}/vxt-upgrade.ico)
  if(NOT TARGET vxt_windows_icon)
    find_program(VXT_ICOTOOL icotool REQUIRED)
    vxt_render_icons(${out}/icons pngs)
    set(png_dir ${out}/icons)
    # Small sizes as bitmaps, 256 px as a PNG inside the .ico, as Windows expects.
    add_custom_command(
      OUTPUT ${ico}
      COMMAND ${VXT_ICOTOOL} -c -o ${ico}
              ${png_dir}/16x16/apps/vxt-upgrade.png ${png_dir}/24x24/apps/vxt-upgrade.png
              ${png_dir}/32x32/apps/vxt-upgrade.png ${png_dir}/48x48/apps/vxt-upgrade.png
              --raw=${png_dir}/256x256/apps/vxt-upgrade.png
      DEPENDS ${pngs}
      COMMENT "Making the program's .ico"
      VERBATIM)
    add_custom_target(vxt_windows_icon DEPENDS ${ico})

    set(VXT_ICON_FILE ${ico})
    set(VXT_MANIFEST_FILE ${out}/vxt-upgrade.exe.manifest)
    set(VXT_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
    set(VXT_FILE_VERSION_COMMAS
        ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
    configure_file(${VXT_WINDOWS_RESOURCE_DIR}/vxt-upgrade.exe.manifest.in ${VXT_MANIFEST_FILE} @ONLY)
    configure_file(${VXT_WINDOWS_RESOURCE_DIR}/vxt-upgrade.rc.in ${out}/vxt-upgrade.rc @ONLY)
  endif()
  target_sources(${target} PRIVATE ${out}/vxt-upgrade.rc)
  # The resource compiler's dependency scan does not see the files the script names.
  set_source_files_properties(${out}/vxt-upgrade.rc PROPERTIES
    OBJECT_DEPENDS "${ico};${out}/vxt-upgrade.exe.manifest")
  add_dependencies(${target} vxt_windows_icon)
endfunction()
