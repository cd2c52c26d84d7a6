# Building the program's target alone builds every catalog of po/LINGUAS:
# the commands that ninja would run for the target, from nothing, include
# the one that writes each language's .mo into the build tree's
# share/locale. (Read from the build graph: nothing is built or removed, so
# tests that read the catalogs at the same time are not disturbed.)
#
#   cmake -DNINJA=... -DBUILD_DIR=... -DTARGET=... -DLINGUAS="de|fr" -DDOMAIN=... -P program_builds_catalogs.cmake
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t commands "${TARGET}"
                OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja could not list the commands of ${TARGET} (status ${status})")
endif()
string(REPLACE "|" ";" LINGUAS "${LINGUAS}")
set(missing "")
foreach(lang IN LISTS LINGUAS)
  string(FIND "${commands}" "/share/locale/${lang}/LC_MESSAGES/${DOMAIN}.mo" at)
  if(at EQUAL -1)
    list(APPEND missing "${lang}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "building ${TARGET} alone leaves out the catalogs of: ${missing}")
endif()
list(LENGTH LINGUAS count)
message(STATUS "building ${TARGET} alone builds the ${count} catalogs")
