cmake_minimum_required(VERSION 3.25)
# Cross-compiles every Qt-free Windows unit of src/platform/ (the files named
# *_win32.cpp) with mingw-w64, compile only, warnings as errors. Fails when a
# unit includes a Qt header, when there is no such unit, or when the compiler
# is missing (scripts/setup.sh installs it). The units named in BUILT were
# compiled by the build already, with the same warnings (the Win32 test
# program holds them): they are checked for Qt includes only.
# Usage: cmake -DSRC=<src folder> -DCXX=<mingw g++> -DOUT=<folder> [-DBUILT=<unit|unit...>]
#              -P check_win32_units.cmake

if(NOT CXX OR NOT EXISTS "${CXX}")
  message(FATAL_ERROR "mingw-w64 compiler not found (x86_64-w64-mingw32-g++-posix); run scripts/setup.sh")
endif()

file(GLOB units "${SRC}/platform/*_win32.cpp")
if(NOT units)
  message(FATAL_ERROR "no Qt-free Windows unit under ${SRC}/platform")
endif()
file(MAKE_DIRECTORY "${OUT}")
string(REPLACE "|" ";" built "${BUILT}")

set(failures "")
foreach(unit IN LISTS units)
  get_filename_component(name "${unit}" NAME_WE)
  get_filename_component(dir "${unit}" DIRECTORY)
  # The unit and the headers of its own name must stay free of Qt.
  file(GLOB own "${dir}/${name}.h" "${unit}")
  foreach(file IN LISTS own)
    file(STRINGS "${file}" qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](Q|qt)")
    if(qt_includes)
      list(APPEND failures "${file} includes Qt: ${qt_includes}")
    endif()
  endforeach()
  string(REGEX REPLACE "_win32$" "" unit_name "${name}")
  if(unit_name IN_LIST built)
    message(STATUS "${name}.cpp is compiled by the Win32 test program's build")
    continue()
  endif()
  execute_process(
    COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -I "${SRC}"
            -c "${unit}" -o "${OUT}/${name}.o"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(STATUS "compiled ${name}.cpp for Windows")
  else()
    list(APPEND failures "${name}.cpp:\n${output}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
