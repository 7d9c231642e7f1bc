# Library helpers for folders that hold one library each, with its tests beside it.
# vl_add_library(<name> SOURCES ... LINKS ...): a static library of the folder's sources,
# included by paths from the top of the tree, over the libraries it links publicly; the
# folder's tests/ follow it.
function(vl_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# vl_compile_alone(<sources>): sources kept out of the unity batches of their folder's
# targets: each defines file-local helpers under names that another source of its
# library uses as well, includes FreeImage.h, which makes wxWidgets' headers read as
# Windows ones when they follow it in one unit, or registers a class in wxWidgets'
# process-wide type table (a module linking the library statically would pull that
# registration in with any other source of the batch, and the program's clashes).
function(vl_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
