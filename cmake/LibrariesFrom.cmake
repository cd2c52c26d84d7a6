# pane_libraries_from(TREE): pane_logic and pane_app as the imported static
# libraries of TREE (see PANE_LIBRARIES_FROM in src/CMakeLists.txt), with the
# usage requirements that the compiled ones carry. TREE must be a configured
# tree of these same sources for the same WebKitGTK API, and built: this
# tree cannot bring its libraries up to date, so a missing one fails here.
function(pane_libraries_from tree)
  get_filename_component(tree "${tree}" ABSOLUTE)
  set(cache "${tree}/CMakeCache.txt")
  if(NOT EXISTS "${cache}")
    message(FATAL_ERROR "PANE_LIBRARIES_FROM: ${tree} is not a configured build tree")
  endif()
  load_cache("${tree}" READ_WITH_PREFIX from_ CMAKE_HOME_DIRECTORY PANE_WEBKIT_API_USED PANE_SANITIZE PANE_BUILD_FUZZ)
  get_filename_component(their_sources "${from_CMAKE_HOME_DIRECTORY}" REALPATH)
  get_filename_component(our_sources "${CMAKE_SOURCE_DIR}" REALPATH)
  if(NOT their_sources STREQUAL our_sources)
    message(FATAL_ERROR "PANE_LIBRARIES_FROM: ${tree} was built from ${their_sources}, not from ${our_sources}")
  endif()
  if(NOT from_PANE_WEBKIT_API_USED STREQUAL PANE_WEBKIT_API_USED)
    message(FATAL_ERROR "PANE_LIBRARIES_FROM: ${tree} builds against WebKitGTK ${from_PANE_WEBKIT_API_USED}, "
                        "this tree against ${PANE_WEBKIT_API_USED}")
  endif()
  if(from_PANE_SANITIZE OR from_PANE_BUILD_FUZZ)
    message(FATAL_ERROR "PANE_LIBRARIES_FROM: ${tree} is a sanitizer or fuzzing build, not one to ship")
  endif()
  foreach(library IN ITEMS pane_logic pane_app)
    set(file "${tree}/src/lib${library}.a")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "PANE_LIBRARIES_FROM: ${tree} has not built ${library} (no ${file})")
    endif()
    add_library(${library} STATIC IMPORTED GLOBAL)
    set_target_properties(${library} PROPERTIES IMPORTED_LOCATION "${file}")
  endforeach()
  set_target_properties(pane_logic PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/src"
    INTERFACE_LINK_LIBRARIES "PkgConfig::GLIB;PkgConfig::ICU;PkgConfig::BROTLIDEC;nlohmann_json::nlohmann_json")
  set_target_properties(pane_app PROPERTIES
    INTERFACE_LINK_LIBRARIES "pane_logic;PkgConfig::GTK;PkgConfig::WEBKIT")
  message(STATUS "Linking the libraries of ${tree}")
endfunction()
