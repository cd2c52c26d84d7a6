# pane_add_variant(NAME DIST_DIR dir [dir ...] SERVICE_URL url [OUTPUT_NAME name])
# A build variant is the product with another content folder and another
# service URL compiled in. It adds the library NAME_assets (the asset table)
# and the executable NAME. Nothing else differs between variants. With
# several folders, files of a later one replace those of the same path in an
# earlier one.
function(pane_add_assets name)
  cmake_parse_arguments(V "" "SERVICE_URL" "DIST_DIR" ${ARGN})
  if(NOT V_SERVICE_URL MATCHES "^https?://[^'\"\\\\<>\n\r\t ]+$")
    message(FATAL_ERROR "service URL '${V_SERVICE_URL}' must be an http(s) URL without quotes, "
                        "backslashes, angle brackets or white space")
  endif()
  set(content)
  set(dist_args)
  foreach(dir IN LISTS V_DIST_DIR)
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "content folder '${dir}' does not exist")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
    list(APPEND content ${files})
    list(APPEND dist_args --dist "${dir}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_asset_table.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND pane-asset-gen ${dist_args} --service-url "${V_SERVICE_URL}" --out "${out}"
    DEPENDS pane-asset-gen ${content}
    COMMENT "Compressing ${V_DIST_DIR} into the asset table of ${name}"
    VERBATIM)
  add_library(${name}_assets STATIC "${out}")
  target_link_libraries(${name}_assets PUBLIC pane_logic)
endfunction()

function(pane_add_variant name)
  cmake_parse_arguments(V "" "SERVICE_URL;OUTPUT_NAME" "DIST_DIR" ${ARGN})
  pane_add_assets(${name} DIST_DIR "${V_DIST_DIR}" SERVICE_URL "${V_SERVICE_URL}")
  add_executable(${name} "${CMAKE_SOURCE_DIR}/src/app/main.cpp")
  target_link_libraries(${name} PRIVATE pane_app ${name}_assets)
  target_compile_options(${name} PRIVATE ${PANE_WARNINGS})
  # The program speaks the user's language from the catalogs of its build
  # tree (share/locale, beside bin/): whatever builds the program alone, as
  # scripts/run.sh does, builds them too.
  add_dependencies(${name} pane-catalogs)
  if(V_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME "${V_OUTPUT_NAME}")
  endif()
endfunction()
