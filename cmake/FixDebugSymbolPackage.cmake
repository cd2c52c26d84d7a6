# Run by cpack after it has made its packages (CPACK_POST_BUILD_SCRIPTS),
# with CPACK_PACKAGE_FILES naming them. CPack's Debian debug-symbol package
# (.ddeb) comes out with two faults that dpkg's tools report:
#
# - its md5sums name each file by its absolute path in CPack's staging folder
#   instead of its path in the package, so `debsums` and lintian find none of
#   the files it lists;
# - it has no documentation folder, so no copyright file.
#
# Each .ddeb is unpacked, given a correct md5sums and the documentation
# folder that debhelper gives such packages (a link to the main package's,
# whose exact version it depends on), and packed again.
cmake_minimum_required(VERSION 3.21)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  get_filename_component(folder "${package}" DIRECTORY)
  set(work "${folder}/ddeb-repack")
  file(REMOVE_RECURSE "${work}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${work}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not unpack ${package}")
  endif()

  file(STRINGS "${work}/DEBIAN/control" name_line REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" name "${name_line}")
  string(REGEX REPLACE "-dbgsym$" "" main_name "${name}")
  file(MAKE_DIRECTORY "${work}/usr/share/doc")
  file(CREATE_LINK "${main_name}" "${work}/usr/share/doc/${name}" SYMBOLIC)

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/usr/*")
  list(SORT files)
  set(sums "")
  foreach(f IN LISTS files)
    if(IS_SYMLINK "${work}/${f}")
      continue()
    endif()
    file(MD5 "${work}/${f}" md5)
    string(APPEND sums "${md5}  ${f}\n")
  endforeach()
  file(WRITE "${work}/DEBIAN/md5sums" "${sums}")

  execute_process(COMMAND dpkg-deb --root-owner-group -b "${work}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not pack ${package} again")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
