# Generates the Unicode 4.0 case tables of base/string/CaseTables.cpp from
# Debian's unicode-data at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PERU_UNICODE_DATA /usr/share/unicode/UnicodeData.txt CACHE FILEPATH "UnicodeData.txt of the unicode-data package")
set(PERU_DERIVED_AGE /usr/share/unicode/DerivedAge.txt CACHE FILEPATH "DerivedAge.txt of the unicode-data package")
set(_peru_case_tables ${CMAKE_CURRENT_BINARY_DIR}/generated/base/string/CaseTablesData.inc)
add_custom_command(
  OUTPUT ${_peru_case_tables}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/base/string
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/string/make_case_tables.py
          ${PERU_UNICODE_DATA} ${PERU_DERIVED_AGE} ${_peru_case_tables}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/string/make_case_tables.py ${PERU_UNICODE_DATA} ${PERU_DERIVED_AGE}
  COMMENT "Generating the Unicode case tables"
  VERBATIM)
target_sources(peru PRIVATE ${_peru_case_tables})
target_include_directories(peru PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
