# norva_areas(<var>): the folders of src/, in dependency order, as
# src/areas.txt lists them (its area lines: "<kind> <folder>"). The build
# and the tests take the list from there; a change of the file configures
# again.
function(norva_areas var)
  set(file "${PROJECT_SOURCE_DIR}/src/areas.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines REGEX "^(layer|platform|feature|root)[ \t]")
  set(areas "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[a-z]+[ \t]+([a-z_]+)[ \t]*$" "\\1" area "${line}")
    if(area STREQUAL line)
      message(FATAL_ERROR "src/areas.txt: not an area line: ${line}")
    endif()
    list(APPEND areas "${area}")
  endforeach()
  set(${var} "${areas}" PARENT_SCOPE)
endfunction()
