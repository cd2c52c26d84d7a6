# Debian and RPM packages, made from the configuration record.
#
# The record is compiled into the program, so the build asks it for its
# packaging values: pane-package-info prints them as CMake commands, and
# cmake/PackageFiles.cmake turns them into the desktop entry, AppStream
# metadata, themed icons, changelog, copyright and manual page. CPack reads
# its configuration only when `cpack` runs, through the project config file
# configured below, which includes those generated values; so changing the
# record changes the packages on the next build, and no value is typed here.
#
#   cmake --build build && (cd build && cpack -G "DEB;RPM")
# or scripts/package.sh, which does both.
include(GNUInstallDirs)

set(PANE_PACKAGE_MAINTAINER "The ZudedidOvavaz developers <packages@zudedidovavaz.com>" CACHE STRING
    "Maintainer of the Debian and RPM packages: a name and a mail address in angle brackets")
# The SPDX name of the licence in LICENSE.
set(PANE_LICENSE_ID "MIT")

set(pane_pkg_dir "${CMAKE_BINARY_DIR}/packaging")
set(pane_pkg_values "${pane_pkg_dir}/package_values.cmake")
find_program(PANE_GZIP gzip REQUIRED)
find_program(PANE_MSGFMT msgfmt REQUIRED)

add_custom_command(
  OUTPUT "${pane_pkg_values}"
  COMMAND pane-package-info "${pane_pkg_values}"
  DEPENDS pane-package-info
  COMMENT "Reading the packaging values of the configuration record"
  VERBATIM)

# Runs on every build: it is quick, it rewrites only files whose content
# changed, and the changelog date follows the latest commit.
add_custom_target(pane-package-files ALL
  COMMAND "${CMAKE_COMMAND}"
          "-DVALUES=${pane_pkg_values}"
          "-DOUT_DIR=${pane_pkg_dir}"
          "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "-DEXECUTABLE=$<TARGET_FILE_NAME:zudedidovavaz>"
          "-DMAINTAINER=${PANE_PACKAGE_MAINTAINER}"
          "-DLICENSE_ID=${PANE_LICENSE_ID}"
          "-DSERVICE_URL=${PANE_SERVICE_URL}"
          "-DGZIP=${PANE_GZIP}"
          "-DMSGFMT=${PANE_MSGFMT}"
          "-DPO_DIR=${CMAKE_SOURCE_DIR}/po"
          -P "${CMAKE_SOURCE_DIR}/cmake/PackageFiles.cmake"
  DEPENDS "${pane_pkg_values}"
  COMMENT "Generating the package data files from the record"
  VERBATIM)

# ---- install rules ---------------------------------------------------------

# Directories the installation creates are world-readable, as packages expect.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS zudedidovavaz RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The generated tree: its file names carry the identifier and product name,
# which are known only once the record has been read at build time.
install(DIRECTORY "${pane_pkg_dir}/root/share/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}")

# ---- CPack -----------------------------------------------------------------

set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The executable is stripped into the package and its symbols go to a package
# of their own (-dbgsym .ddeb, -debuginfo RPM), found through the build id
# that the linker writes, so that crash reports (systemd-coredump) can be
# symbolised once it is installed. Each generator strips while it splits the
# symbols off, so the installed tree must still have them.
set(CPACK_STRIP_FILES OFF)
# The .ddeb that CPack makes needs its md5sums and doc folder mended.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/FixDebugSymbolPackage.cmake")
set(CPACK_BUILD_SOURCE_DIRS "${pane_debug_sources}")
set(CPACK_RPM_BUILD_SOURCE_DIRS_PREFIX "/usr/src/debug/${PROJECT_NAME}")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_RPM_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE "${pane_pkg_dir}/CPackProject.cmake")
configure_file("${CMAKE_SOURCE_DIR}/cmake/CPackProject.cmake.in" "${CPACK_PROJECT_CONFIG_FILE}" @ONLY)
include(CPack)
