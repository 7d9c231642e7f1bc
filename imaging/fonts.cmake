# Fonts over the GDI-style drawing layer (platform/gdi).
add_library(peru_imaging_fonts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FontWin32.cpp
)
target_include_directories(peru_imaging_fonts PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(peru_imaging_fonts PUBLIC peru gdi)

vl_add_test(peru_imaging_font_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/font_test.cpp
  LIBS peru_imaging_fonts)
