# Where the debug information says the sources are.
#
# rpmbuild's debugedit rewrites the source paths inside the debug information
# in place, to where the -debuginfo package installs the sources, so every
# path it rewrites must be longer than that. The compiler therefore records
# the sources under a long path in the build tree whose link leads back to
# the source folder, whatever its own length. (Generated sources in a build
# folder inside the source folder are reached through it too.)
set(pane_debug_sources "${CMAKE_BINARY_DIR}/debug-sources/paths-long-enough-for-rpm-debugedit-to-rewrite")
file(MAKE_DIRECTORY "${pane_debug_sources}")
file(CREATE_LINK "${CMAKE_SOURCE_DIR}" "${pane_debug_sources}/source" SYMBOLIC)
add_compile_options("-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=${pane_debug_sources}/source")
# cmake/Packaging.cmake hands this folder to CPack.
