# The UI font, IBM Plex Mono (SIL Open Font License), built into the client.
#
# Its TTF files come from a pinned npm package whose tarball is checked
# against the package's published SHA-512 before anything is taken from it.
# The tarball is looked for, in this order, at NORVA_FONT_PACKAGE, in the
# cache folder scripts/setup.sh fills, and otherwise packed there with npm.
# The checked files land in <build>/ui-font/ and go into the executable's
# resources under :/fonts/ (src/CMakeLists.txt); the client registers them
# from there at start, so no run depends on a font installed on the machine.
#
# Sets NORVA_UI_FONT_DIR and NORVA_UI_FONT_FILES (file names inside it).

set(NORVA_FONT_PACKAGE "" CACHE FILEPATH
    "The @expo-google-fonts/ibm-plex-mono 0.4.1 npm tarball (empty: scripts/setup.sh's cache, else packed with npm)")

set(_font_pkg "@expo-google-fonts/ibm-plex-mono")
set(_font_version "0.4.1")
# The package's published integrity, "sha512-/yYz1mPZ...VAg==", in hex.
set(_font_sha512 "ff2633d663d9abc35de2d4a21f44810cf11d254aa23860705604ab42f2eec3b48f87a0bb7b30739a2e9e1721d8e10690c231c398e2d204ab31ceaf190c55d502")
set(_font_members
  400Regular/IBMPlexMono_400Regular.ttf 500Medium/IBMPlexMono_500Medium.ttf
  600SemiBold/IBMPlexMono_600SemiBold.ttf 700Bold/IBMPlexMono_700Bold.ttf LICENSE_FONT)

set(NORVA_UI_FONT_DIR "${CMAKE_BINARY_DIR}/ui-font")
set(NORVA_UI_FONT_FILES "")
foreach(member IN LISTS _font_members)
  get_filename_component(_name "${member}" NAME)
  list(APPEND NORVA_UI_FONT_FILES "${_name}")
endforeach()

set(_font_stamp "${NORVA_UI_FONT_DIR}/.sha512")
set(_font_ready FALSE)
if(EXISTS "${_font_stamp}")
  file(READ "${_font_stamp}" _stamp)
  set(_font_ready TRUE)
  if(NOT _stamp STREQUAL _font_sha512)
    set(_font_ready FALSE)
  endif()
  foreach(name IN LISTS NORVA_UI_FONT_FILES)
    if(NOT EXISTS "${NORVA_UI_FONT_DIR}/${name}")
      set(_font_ready FALSE)
    endif()
  endforeach()
endif()

if(NOT _font_ready)
  if(NORVA_FONT_PACKAGE)
    set(_tarball "${NORVA_FONT_PACKAGE}")
  else()
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(_cache "$ENV{XDG_CACHE_HOME}")
    elseif(WIN32 AND DEFINED ENV{LOCALAPPDATA})
      set(_cache "$ENV{LOCALAPPDATA}")
    else()
      set(_cache "$ENV{HOME}/.cache")
    endif()
    set(_cache "${_cache}/norva-zorudir/npm")
    set(_tarball "${_cache}/expo-google-fonts-ibm-plex-mono-${_font_version}.tgz")
    if(NOT EXISTS "${_tarball}")
      find_program(NORVA_NPM NAMES npm.cmd npm)
      if(NOT NORVA_NPM)
        message(FATAL_ERROR "The UI font package is needed and npm was not found: run scripts/setup.sh, "
                            "or set NORVA_FONT_PACKAGE to the ${_font_pkg}@${_font_version} tarball")
      endif()
      file(MAKE_DIRECTORY "${_cache}")
      message(STATUS "Fetching ${_font_pkg}@${_font_version}")
      execute_process(COMMAND "${NORVA_NPM}" pack --silent "${_font_pkg}@${_font_version}"
                      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _npm_result OUTPUT_QUIET)
      if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_tarball}")
        message(FATAL_ERROR "npm could not fetch ${_font_pkg}@${_font_version} (${_npm_result})")
      endif()
    endif()
  endif()
  if(NOT EXISTS "${_tarball}")
    message(FATAL_ERROR "NORVA_FONT_PACKAGE: ${_tarball} does not exist")
  endif()
  file(SHA512 "${_tarball}" _actual)
  if(NOT _actual STREQUAL _font_sha512)
    message(FATAL_ERROR "${_tarball} failed its integrity check: it is not ${_font_pkg}@${_font_version}")
  endif()
  set(_extract "${CMAKE_BINARY_DIR}/ui-font-extract")
  file(REMOVE_RECURSE "${_extract}" "${NORVA_UI_FONT_DIR}")
  set(_patterns "")
  foreach(member IN LISTS _font_members)
    list(APPEND _patterns "package/${member}")
  endforeach()
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_extract}" PATTERNS ${_patterns})
  file(MAKE_DIRECTORY "${NORVA_UI_FONT_DIR}")
  foreach(member IN LISTS _font_members)
    if(NOT EXISTS "${_extract}/package/${member}")
      message(FATAL_ERROR "${_font_pkg}@${_font_version} has no ${member}")
    endif()
    file(COPY "${_extract}/package/${member}" DESTINATION "${NORVA_UI_FONT_DIR}")
  endforeach()
  file(REMOVE_RECURSE "${_extract}")
  file(WRITE "${_font_stamp}" "${_font_sha512}")
  message(STATUS "UI font: ${_font_pkg}@${_font_version}, checked, in ${NORVA_UI_FONT_DIR}")
endif()
