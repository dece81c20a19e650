# Every folder of src/ logs through one Qt logging category of its own,
# "norva.<folder>", named lc<Folder> in C++ (lcSplitTunnel for
# split_tunnel/). norva_area_logging(<folder>) makes the folder's header
# <folder>/<folder>_logging.h and the source that defines the category, and
# adds both to the client library (or to the target given second: the
# libFuzzer build's parser library); a file includes the header of the folder
# it lives in (its sub-folders, such as tv/, included). See docs/logging.md.
function(norva_area_logging folder)
  set(target norva_client)
  if(ARGC GREATER 1)
    set(target "${ARGV1}")
  endif()
  string(REPLACE "_" ";" words "${folder}")
  set(category "lc")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND category "${first}${rest}")
  endforeach()
  set(NORVA_LOG_FOLDER "${folder}")
  set(NORVA_LOG_CATEGORY "${category}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${folder}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/area_logging.h.in" "${out}/${folder}_logging.h" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/area_logging.cpp.in" "${out}/${folder}_logging.cpp" @ONLY)
  target_sources(${target} PRIVATE "${out}/${folder}_logging.h" "${out}/${folder}_logging.cpp")
endfunction()
