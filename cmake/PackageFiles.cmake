# Generates the data files of the Debian and RPM packages from the record's
# packaging values (the output of pane-package-info). Run in script mode:
#
#   cmake -DVALUES=package_values.cmake -DOUT_DIR=dir -DSOURCE_DIR=repo
#         -DEXECUTABLE=name -DMAINTAINER="Name <mail>" -DLICENSE_ID=MIT
#         [-DSERVICE_URL=https://…] [-DGZIP=/usr/bin/gzip]
#         [-DMSGFMT=/usr/bin/msgfmt -DPO_DIR=repo/po]
#         -P cmake/PackageFiles.cmake
#
# With MSGFMT and PO_DIR, the desktop entry (Comment, Keywords) and the
# AppStream metadata (summary, description) carry the translations of every
# language of PO_DIR/LINGUAS.
#
# It writes, under OUT_DIR:
#   root/share/applications/<identifier>.desktop
#   root/share/metainfo/<identifier>.metainfo.xml
#   root/share/icons/hicolor/<n>x<n>/apps/<identifier>.png   one per PNG icon
#   root/share/doc/<package>/changelog.gz, copyright, bridge-access.md and
#                                              modules.md
#   root/share/man/man1/<executable>.1.gz
#   rpm-changelog           the RPM %changelog text
#   package_texts.cmake     the values derived here (summary, description,
#                           maintainer, categories, ...) for the CPack config
# and removes any other file under root/, so a renamed identifier leaves no
# stale entry behind. Files whose content is unchanged keep their time stamp.
#
# The date of the changelog and metainfo release is SOURCE_DATE_EPOCH when
# set, else the time of the source tree's last commit, else now; rebuilding
# the same commit gives the same files.
cmake_minimum_required(VERSION 3.21)

foreach(var VALUES OUT_DIR SOURCE_DIR EXECUTABLE MAINTAINER LICENSE_ID)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "PackageFiles: ${var} is not set")
  endif()
endforeach()
if(NOT GZIP)
  find_program(GZIP gzip REQUIRED)
endif()
set(templates "${SOURCE_DIR}/packaging")

include("${VALUES}")

# ---- helpers -----------------------------------------------------------------

# Writes `content` to `path` only when it differs from what is there.
function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${path}.partial" "${content}")
  file(RENAME "${path}.partial" "${path}")
endfunction()

# `text`, a file of `kind` (desktop or xml) named `name`, with the
# translations of PO_DIR merged in by msgfmt; unchanged without MSGFMT.
function(translate kind name text out_var)
  if(NOT MSGFMT OR NOT PO_DIR)
    set(${out_var} "${text}" PARENT_SCOPE)
    return()
  endif()
  # The English file stays, outside root/, as the source of the catalog
  # template (po/CMakeLists.txt, target pot).
  set(dir "${OUT_DIR}/untranslated")
  write_if_changed("${dir}/${name}" "${text}")
  if(kind STREQUAL "desktop")
    # (Name, the product's name, has no entry in the catalogs.)
    set(args --desktop)
  else()
    # Our own rules (po/its), which say what of the metadata is translated.
    set(ENV{GETTEXTDATADIRS} "${PO_DIR}")
    set(args --xml -L PaneMetaInfo)
  endif()
  file(MAKE_DIRECTORY "${OUT_DIR}/tmp")
  execute_process(COMMAND "${MSGFMT}" ${args} "--template=${dir}/${name}" -d "${PO_DIR}" -o "${OUT_DIR}/tmp/${name}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "PackageFiles: msgfmt could not translate ${name}: ${err}")
  endif()
  file(READ "${OUT_DIR}/tmp/${name}" translated)
  set(${out_var} "${translated}" PARENT_SCOPE)
endfunction()

function(fill_template template out_var)
  file(READ "${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# gzip -9n: the highest compression Debian asks for, and no name or time in
# the header, so the same text always gives the same bytes.
function(write_gzipped path content)
  set(plain "${OUT_DIR}/tmp/gzip-input")
  file(MAKE_DIRECTORY "${OUT_DIR}/tmp")
  file(WRITE "${plain}" "${content}")
  execute_process(COMMAND "${GZIP}" -9n -c "${plain}" OUTPUT_FILE "${plain}.gz" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "PackageFiles: gzip failed on ${path}")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${plain}.gz" "${path}" ONLY_IF_DIFFERENT)
endfunction()

function(xml_escape in out_var)
  string(REPLACE "&" "&amp;" s "${in}")
  string(REPLACE "<" "&lt;" s "${s}")
  string(REPLACE ">" "&gt;" s "${s}")
  string(REPLACE "\"" "&quot;" s "${s}")
  set(${out_var} "${s}" PARENT_SCOPE)
endfunction()

# The paragraphs of `text` (separated by blank lines) as <p> elements, one a
# line, each line indented by `indent`.
function(xml_paragraphs text indent out_var)
  xml_escape("${text}" escaped)
  string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "\n\n" escaped "${escaped}")
  string(REPLACE ";" "\\;" escaped "${escaped}")  # a ";" of the text is no list separator
  string(REPLACE "\n\n" ";" paragraphs "${escaped}")
  set(out "")
  foreach(p IN LISTS paragraphs)
    string(REPLACE "\\;" ";" p "${p}")
    string(REPLACE "\n" " " p "${p}")
    string(APPEND out "${indent}<p>${p}</p>\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" out "${out}")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# A desktop entry value: backslash and line breaks have escapes of their own.
function(desktop_escape in out_var)
  string(REPLACE "\\" "\\\\" s "${in}")
  string(REPLACE "\n" "\\n" s "${s}")
  string(REPLACE "\t" "\\t" s "${s}")
  string(REPLACE "\r" "\\r" s "${s}")
  set(${out_var} "${s}" PARENT_SCOPE)
endfunction()

# Text for roff: backslashes and hyphens escaped, and no line may start with
# a dot or an apostrophe, which roff would read as a request.
function(roff_escape in out_var)
  string(REPLACE "\\" "\\e" s "${in}")
  string(REPLACE "-" "\\-" s "${s}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" s "${s}")
  set(${out_var} "${s}" PARENT_SCOPE)
endfunction()

# The first line of `text` and the rest without its leading blank lines.
# (A REGEX REPLACE anchored with "^" would not do: CMake applies it again at
# the end of each match, so it would strip every line.)
function(split_first_line text first_var rest_var)
  string(FIND "${text}" "\n" nl)
  if(nl EQUAL -1)
    set(${first_var} "${text}" PARENT_SCOPE)
    set(${rest_var} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" 0 ${nl} first)
  math(EXPR start "${nl} + 1")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(REGEX REPLACE "^\n+" "" rest "${rest}")
  set(${first_var} "${first}" PARENT_SCOPE)
  set(${rest_var} "${rest}" PARENT_SCOPE)
endfunction()

# Pixel width and height of a PNG, from its IHDR chunk.
function(png_size file width_var height_var)
  file(READ "${file}" header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452")
    message(FATAL_ERROR "PackageFiles: ${file} is not a PNG file")
  endif()
  string(SUBSTRING "${header}" 32 8 w)
  string(SUBSTRING "${header}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(${width_var} ${w} PARENT_SCOPE)
  set(${height_var} ${h} PARENT_SCOPE)
endfunction()

# ---- values ------------------------------------------------------------------

if(NOT PANE_PKG_IDENTIFIER OR NOT PANE_PKG_NAME OR NOT PANE_PKG_PACKAGE_VERSION)
  message(FATAL_ERROR "PackageFiles: ${VALUES} lacks the name, version or identifier")
endif()
set(IDENTIFIER "${PANE_PKG_IDENTIFIER}")
set(PACKAGE_NAME "${PANE_PKG_NAME}")
set(PACKAGE_VERSION "${PANE_PKG_PACKAGE_VERSION}")

# Descriptions: the record's, else the text kept beside the templates (first
# line the summary, the rest the long description).
file(READ "${templates}/description.txt" fallback)
split_first_line("${fallback}" fallback_summary fallback_long)
if(PANE_PKG_SHORT_DESCRIPTION)
  set(SUMMARY "${PANE_PKG_SHORT_DESCRIPTION}")
else()
  set(SUMMARY "${fallback_summary}")
endif()
if(PANE_PKG_LONG_DESCRIPTION)
  set(LONG_DESCRIPTION "${PANE_PKG_LONG_DESCRIPTION}")
else()
  set(LONG_DESCRIPTION "${fallback_long}")
endif()
string(STRIP "${SUMMARY}" SUMMARY)
string(STRIP "${LONG_DESCRIPTION}" LONG_DESCRIPTION)
if(SUMMARY MATCHES "\n")
  message(FATAL_ERROR "PackageFiles: the short description must be one line")
endif()

# Desktop menu category: the record's, which must name one of the main
# categories of the freedesktop.org menu, else Network (the program is the
# client of a network service).
set(main_categories AudioVideo Audio Video Development Education Game Graphics Network Office
    Science Settings System Utility)
if(PANE_PKG_CATEGORY)
  if(NOT PANE_PKG_CATEGORY IN_LIST main_categories)
    list(JOIN main_categories ", " known)
    message(FATAL_ERROR "PackageFiles: category `${PANE_PKG_CATEGORY}` is not a main menu category (${known})")
  endif()
  set(MAIN_CATEGORY "${PANE_PKG_CATEGORY}")
else()
  set(MAIN_CATEGORY "Network")
endif()
set(CATEGORIES "${MAIN_CATEGORY};")

if(PANE_PKG_PUBLISHER)
  set(DEVELOPER "${PANE_PKG_PUBLISHER}")
else()
  string(REGEX REPLACE " *<.*$" "" DEVELOPER "${MAINTAINER}")
endif()

# The window's WM_CLASS is the product name, which the program sets as its
# program name; the desktop entry names it so that docks match the running
# window to the entry.
set(WM_CLASS "${PACKAGE_NAME}")

# ---- date --------------------------------------------------------------------

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
  endif()
endif()
# string(TIMESTAMP) follows SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP RFC2822_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP ISO_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP RPM_DATE "%a %b %d %Y" UTC)

if(PANE_PKG_RPM_EPOCH STREQUAL "0")
  set(RPM_EVR "${PACKAGE_VERSION}-${PANE_PKG_RPM_RELEASE}")
else()
  set(RPM_EVR "${PANE_PKG_RPM_EPOCH}:${PACKAGE_VERSION}-${PANE_PKG_RPM_RELEASE}")
endif()

# ---- files -------------------------------------------------------------------

set(root "${OUT_DIR}/root")
set(share "${root}/share")
set(written "")

# Desktop entry, from the record's template when it names one.
if(PANE_PKG_DESKTOP_TEMPLATE)
  set(desktop_template "${SOURCE_DIR}/${PANE_PKG_DESKTOP_TEMPLATE}")
else()
  set(desktop_template "${templates}/desktop-entry.in")
endif()
desktop_escape("${PANE_PKG_DISPLAY_NAME}" DESKTOP_NAME)
desktop_escape("${SUMMARY}" DESKTOP_COMMENT)
fill_template("${desktop_template}" text)
translate(desktop "${IDENTIFIER}.desktop" "${text}" text)
write_if_changed("${share}/applications/${IDENTIFIER}.desktop" "${text}")
list(APPEND written "${share}/applications/${IDENTIFIER}.desktop")

# AppStream metadata: each paragraph of the long description and of the
# release notes is a <p>.
xml_escape("${PANE_PKG_DISPLAY_NAME}" XML_NAME)
xml_escape("${SUMMARY}" XML_SUMMARY)
xml_escape("${DEVELOPER}" XML_DEVELOPER)
xml_paragraphs("${LONG_DESCRIPTION}" "    " XML_DESCRIPTION)
file(READ "${templates}/release-notes.txt" release_notes)
string(STRIP "${release_notes}" release_notes)
xml_paragraphs("${release_notes}" "        " XML_RELEASE_DESCRIPTION)
# The service's address is the one project URL the build knows; a variant on
# a loopback or plain-http service has none worth publishing.
set(XML_URLS "")
if(SERVICE_URL MATCHES "^https://")
  xml_escape("${SERVICE_URL}" url)
  set(XML_URLS "  <url type=\"homepage\">${url}</url>")
endif()
fill_template("${templates}/metainfo.xml.in" text)
string(REPLACE "\n\n  <provides>" "\n  <provides>" text "${text}")
translate(xml "${IDENTIFIER}.metainfo.xml" "${text}" text)
write_if_changed("${share}/metainfo/${IDENTIFIER}.metainfo.xml" "${text}")
list(APPEND written "${share}/metainfo/${IDENTIFIER}.metainfo.xml")

# Icons: every PNG of the record's list, into the hicolor theme folder of its
# pixel size; the macOS and Windows forms are not for these packages.
set(ICON_SIZES "")
foreach(icon IN LISTS PANE_PKG_ICONS)
  if(NOT icon MATCHES "\\.png$")
    continue()
  endif()
  set(file "${SOURCE_DIR}/${icon}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "PackageFiles: icon ${icon} of the record does not exist")
  endif()
  png_size("${file}" w h)
  if(NOT w EQUAL h)
    message(FATAL_ERROR "PackageFiles: icon ${icon} is ${w}x${h}; theme icons must be square")
  endif()
  if("${w}" IN_LIST ICON_SIZES)
    message(FATAL_ERROR "PackageFiles: two icons of the record are ${w}x${w}")
  endif()
  list(APPEND ICON_SIZES ${w})
  set(dest "${share}/icons/hicolor/${w}x${w}/apps/${IDENTIFIER}.png")
  get_filename_component(dir "${dest}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${file}" "${dest}" ONLY_IF_DIFFERENT)
  list(APPEND written "${dest}")
endforeach()
if(NOT ICON_SIZES)
  message(FATAL_ERROR "PackageFiles: the record names no PNG icon")
endif()

# Debian changelog (the record's file when it names one) and copyright.
if(PANE_PKG_DEB_CHANGELOG)
  file(READ "${SOURCE_DIR}/${PANE_PKG_DEB_CHANGELOG}" text)
else()
  fill_template("${templates}/changelog.in" text)
endif()
write_gzipped("${share}/doc/${PACKAGE_NAME}/changelog.gz" "${text}")
list(APPEND written "${share}/doc/${PACKAGE_NAME}/changelog.gz")

file(STRINGS "${SOURCE_DIR}/LICENSE" copyright_lines REGEX "^Copyright ")
if(NOT copyright_lines)
  message(FATAL_ERROR "PackageFiles: LICENSE has no Copyright line")
endif()
list(GET copyright_lines 0 COPYRIGHT)
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" COPYRIGHT "${COPYRIGHT}")
set(COPYRIGHT_COMMENT "")
if(PANE_PKG_LEGAL_NOTICE)
  string(REPLACE "\n" "\n " notice "${PANE_PKG_LEGAL_NOTICE}")
  set(COPYRIGHT_COMMENT "\nComment: ${notice}")
endif()
# The licence text, indented one space, with "." standing for blank lines.
file(READ "${SOURCE_DIR}/LICENSE" license)
string(STRIP "${license}" license)
split_first_line("${license}" title license)  # "MIT License"
split_first_line("${license}" copyright_line license)
if(NOT copyright_line MATCHES "^Copyright ")
  message(FATAL_ERROR "PackageFiles: LICENSE must start with its title and a Copyright line")
endif()
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${license}")
fill_template("${templates}/copyright.in" text)
write_if_changed("${share}/doc/${PACKAGE_NAME}/copyright" "${text}")
list(APPEND written "${share}/doc/${PACKAGE_NAME}/copyright")

# The pages that the bridge's refusal texts name (docs/bridge-access.md,
# docs/modules.md), so a developer reading such a text on an installed system
# finds them beside the changelog.
foreach(doc bridge-access.md modules.md)
  set(dest "${share}/doc/${PACKAGE_NAME}/${doc}")
  get_filename_component(dir "${dest}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${SOURCE_DIR}/docs/${doc}" "${dest}" ONLY_IF_DIFFERENT)
  list(APPEND written "${dest}")
endforeach()

# Manual page.
string(TOUPPER "${EXECUTABLE}" MAN_TITLE)
roff_escape("${PACKAGE_NAME}" MAN_NAME)
roff_escape("${PACKAGE_VERSION}" MAN_VERSION)
roff_escape("${EXECUTABLE}" MAN_EXECUTABLE)
roff_escape("${IDENTIFIER}" MAN_IDENTIFIER)
roff_escape("${SUMMARY}" MAN_SUMMARY)
roff_escape("${LONG_DESCRIPTION}" MAN_DESCRIPTION)
string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "\n.PP\n" MAN_DESCRIPTION "${MAN_DESCRIPTION}")
fill_template("${templates}/manpage.1.in" text)
write_gzipped("${share}/man/man1/${EXECUTABLE}.1.gz" "${text}")
list(APPEND written "${share}/man/man1/${EXECUTABLE}.1.gz")

# Nothing else stays in the tree: a file of an earlier identifier, product
# name or icon size would otherwise be packaged too.
file(GLOB_RECURSE present LIST_DIRECTORIES false "${root}/*")
foreach(f IN LISTS present)
  if(NOT f IN_LIST written)
    file(REMOVE "${f}")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT_DIR}/tmp")

fill_template("${templates}/rpm-changelog.in" text)
write_if_changed("${OUT_DIR}/rpm-changelog" "${text}")

# ---- derived values for the CPack configuration ------------------------------

# Every directory the package's files sit in, from /usr/share down, for the
# RPM file list: RPM must not claim directories that other packages own.
set(dirs "")
foreach(f IN LISTS written)
  file(RELATIVE_PATH rel "${root}" "${f}")
  get_filename_component(d "${rel}" DIRECTORY)
  while(d AND NOT d STREQUAL "share")
    list(APPEND dirs "/usr/${d}")
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
endforeach()
# The catalogs (which the build installs from its own tree, po/) sit in the
# locale folders of every language of PO_DIR/LINGUAS.
if(PO_DIR)
  file(STRINGS "${PO_DIR}/LINGUAS" lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t]+" languages "${line}")
    foreach(lang IN LISTS languages)
      list(APPEND dirs "/usr/share/locale" "/usr/share/locale/${lang}" "/usr/share/locale/${lang}/LC_MESSAGES")
    endforeach()
  endforeach()
endif()
list(REMOVE_DUPLICATES dirs)
list(REMOVE_ITEM dirs "/usr/share/doc/${PACKAGE_NAME}")  # the package's own
list(SORT dirs)

set(texts "# Values derived from the record by PackageFiles.cmake. Do not edit.\n")
foreach(pair
    "SUMMARY;SUMMARY" "LONG_DESCRIPTION;LONG_DESCRIPTION" "MAINTAINER;MAINTAINER"
    "DEVELOPER;DEVELOPER" "LICENSE_ID;LICENSE_ID" "CATEGORIES;CATEGORIES"
    "ICON_SIZES;ICON_SIZES" "SHARED_DIRS;dirs" "RPM_CHANGELOG;rpm_changelog")
  list(GET pair 0 name)
  list(GET pair 1 var)
  if(var STREQUAL "rpm_changelog")
    set(value "${OUT_DIR}/rpm-changelog")
  else()
    set(value "${${var}}")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(APPEND texts "set(PANE_PKG_${name} \"${value}\")\n")
endforeach()
write_if_changed("${OUT_DIR}/package_texts.cmake" "${texts}")
