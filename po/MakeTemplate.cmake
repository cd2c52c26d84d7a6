# Writes the catalog template OUT: the texts of SOURCES (paths under
# SOURCE_DIR, read by XGETTEXT with ARGS, the header named by HEADER) and,
# when GENERATED (the build's packaging/untranslated) is given, the desktop
# entry's Comment and Keywords and the AppStream summary and description
# found there.
cmake_minimum_required(VERSION 3.21)
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" HEADER "${HEADER}")
set(sources_pot "${WORK_DIR}/sources.pot")
execute_process(COMMAND "${XGETTEXT}" ${ARGS} ${HEADER} --sort-by-file -D "${SOURCE_DIR}" -o "${sources_pot}" ${SOURCES}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed on the sources")
endif()
if(GENERATED)
  file(GLOB desktop RELATIVE "${GENERATED}" "${GENERATED}/*.desktop")
  file(GLOB metainfo RELATIVE "${GENERATED}" "${GENERATED}/*.metainfo.xml")
  if(NOT desktop OR NOT metainfo)
    message(FATAL_ERROR "no desktop entry or metadata under ${GENERATED}: build pane-package-files first")
  endif()
  # Name is the product's name and stays as it is.
  execute_process(COMMAND "${XGETTEXT}" ${HEADER} --join-existing --language=Desktop -k --keyword=Comment --keyword=Keywords
                          -D "${GENERATED}" -o "${sources_pot}" ${desktop} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "xgettext failed on the desktop entry")
  endif()
  execute_process(COMMAND "${XGETTEXT}" ${HEADER} --join-existing "--its=${CMAKE_CURRENT_LIST_DIR}/its/pane-metainfo.its"
                          -D "${GENERATED}" -o "${sources_pot}" ${metainfo} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "xgettext failed on the AppStream metadata")
  endif()
endif()
file(COPY_FILE "${sources_pot}" "${OUT}")
