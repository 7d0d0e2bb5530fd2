# Windows resources of an executable: version information, icon and application manifest.
#   phylomet_windows_resources(TARGET DESCRIPTION FILE_NAME)
# configures version.rc.in into the binary dir and adds it to TARGET's sources.
# Nothing happens outside Windows.
set(PHYLOMET_WINDOWS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

function(phylomet_windows_resources target description file_name)
  if(NOT WIN32)
    return()
  endif()
  set(PHYLOMET_RC_DESCRIPTION "${description}")
  set(PHYLOMET_RC_FILE "${file_name}")
  get_filename_component(PHYLOMET_RC_NAME "${file_name}" NAME_WE)
  # windres reads a quoted path with backslash escapes: forward slashes only.
  set(PHYLOMET_RC_ICON "${PHYLOMET_WINDOWS_PACKAGING_DIR}/phylomet.ico")
  set(PHYLOMET_RC_MANIFEST "${PHYLOMET_WINDOWS_PACKAGING_DIR}/phylomet.manifest")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PHYLOMET_WINDOWS_PACKAGING_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # A changed icon or manifest rebuilds the resource object.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${PHYLOMET_RC_ICON};${PHYLOMET_RC_MANIFEST}")
endfunction()
