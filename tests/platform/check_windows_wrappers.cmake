cmake_minimum_required(VERSION 3.25)
# Checks the syntax of one Windows wrapper over Qt (src/platform/*_windows.cpp)
# with mingw-w64 against the Qt headers installed here, warnings as errors.
# Syntax and types only: these headers are configured for Linux and there is
# no Qt library for Windows to link against (docs/testing.md).
# Usage: cmake -DWRAPPER=<file> -DSRC=<src folder> -DGENERATED=<generated include folder>
#              -DINCLUDES=<include folders, separated by |> -DCXX=<mingw g++> -P check_windows_wrappers.cmake

if(NOT CXX OR NOT EXISTS "${CXX}")
  message(FATAL_ERROR "mingw-w64 compiler not found (x86_64-w64-mingw32-g++-posix); run scripts/setup.sh")
endif()

if(NOT WRAPPER OR NOT EXISTS "${WRAPPER}")
  message(FATAL_ERROR "no such Windows wrapper: ${WRAPPER}")
endif()
string(REPLACE "|" ";" include_list "${INCLUDES}")
list(REMOVE_DUPLICATES include_list)
# Leave out the host's own C library headers (mingw-w64 brings its own) and
# Qt's Linux platform definitions.
list(FILTER include_list EXCLUDE REGEX "^/usr(/local)?/include/?$")
list(FILTER include_list EXCLUDE REGEX "/mkspecs/")
set(system_includes "")
foreach(folder IN LISTS include_list)
  list(APPEND system_includes -isystem "${folder}")
endforeach()

get_filename_component(name "${WRAPPER}" NAME)
execute_process(
  COMMAND "${CXX}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE -DQT_NO_KEYWORDS
          -I "${SRC}" -I "${GENERATED}" ${system_includes} "${WRAPPER}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name}:\n${output}")
endif()
message(STATUS "checked ${name} for Windows")
