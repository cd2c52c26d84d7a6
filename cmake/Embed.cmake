# pane_embed(OUT NAMESPACE ns FILES name=path ...)
# Generates a C++ source that defines `std::string_view ns::name` for each
# file, holding the file's bytes. Text is embedded as it is on disk, so
# scripts keep their line numbers in stack traces.
function(pane_embed out)
  cmake_parse_arguments(E "" "NAMESPACE;HEADER" "FILES" ${ARGN})
  set(deps)
  set(args)
  foreach(item IN LISTS E_FILES)
    string(REPLACE "=" ";" pair "${item}")
    list(GET pair 1 path)
    list(APPEND deps "${path}")
    list(APPEND args "${item}")
  endforeach()
  string(REPLACE ";" "|" joined "${args}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAMESPACE=${E_NAMESPACE} -DHEADER=${E_HEADER}
            "-DFILES=${joined}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake"
    DEPENDS ${deps} "${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake"
    COMMENT "Embedding ${E_NAMESPACE}"
    VERBATIM)
endfunction()
