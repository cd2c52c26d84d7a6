# pane_add_variant(NAME DIST_DIR dir SERVICE_URL url [OUTPUT_NAME name])
# A build variant is the product with another content folder and another
# service URL compiled in. It adds the library NAME_assets (the asset table)
# and the executable NAME. Nothing else differs between variants.
function(pane_add_assets name)
  cmake_parse_arguments(V "" "DIST_DIR;SERVICE_URL" "" ${ARGN})
  if(NOT V_SERVICE_URL MATCHES "^https?://[^'\"\\\\<>\n\r\t ]+$")
    message(FATAL_ERROR "service URL '${V_SERVICE_URL}' must be an http(s) URL without quotes, "
                        "backslashes, angle brackets or white space")
  endif()
  if(NOT IS_DIRECTORY "${V_DIST_DIR}")
    message(FATAL_ERROR "content folder '${V_DIST_DIR}' does not exist")
  endif()
  file(GLOB_RECURSE content CONFIGURE_DEPENDS LIST_DIRECTORIES false "${V_DIST_DIR}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_asset_table.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND pane-asset-gen --dist "${V_DIST_DIR}" --service-url "${V_SERVICE_URL}" --out "${out}"
    DEPENDS pane-asset-gen ${content}
    COMMENT "Compressing ${V_DIST_DIR} into the asset table of ${name}"
    VERBATIM)
  add_library(${name}_assets STATIC "${out}")
  target_link_libraries(${name}_assets PUBLIC pane_logic)
endfunction()

function(pane_add_variant name)
  cmake_parse_arguments(V "" "DIST_DIR;SERVICE_URL;OUTPUT_NAME" "" ${ARGN})
  pane_add_assets(${name} DIST_DIR "${V_DIST_DIR}" SERVICE_URL "${V_SERVICE_URL}")
  add_executable(${name} "${CMAKE_SOURCE_DIR}/src/main/main.cpp")
  target_link_libraries(${name} PRIVATE pane_app ${name}_assets)
  target_compile_options(${name} PRIVATE ${PANE_WARNINGS})
  if(V_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME "${V_OUTPUT_NAME}")
  endif()
endfunction()
