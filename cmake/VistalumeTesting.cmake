# Test helpers shared by every module: one GoogleTest executable per module,
# each case registered with ctest.
if(VISTALUME_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # A fresh build has no record of how long each test runs, and ctest would start the
  # longest (whole discs through the windows, minutes each) behind three thousand short
  # ones, where they alone make the run's last minutes. The recorded times of the slower
  # cases let it start those first; ctest keeps the file up to date from then on.
  set(cost_file ${PROJECT_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
  if(NOT EXISTS ${cost_file})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/Testing/Temporary)
    file(COPY_FILE ${PROJECT_SOURCE_DIR}/cmake/test_costs.txt ${cost_file})
  endif()
endif()

# Sanitized runs: outside libraries' own leaks and races are listed in lsan.supp and tsan.supp.
# GCC 12's leak checker takes a dynamic TLS block that happens to start 16 bytes into a page
# for a pre-2.25 glibc header and reads two words before it as the block's range: its
# tracer then dies at exit ("Tracer caught signal 11"), now and then, more often on a busy
# machine. Without the __tls_get_addr interception it reads no such header.
# The table of suppressions used would be printed at exit into the stderr of programs
# whose every line some tests judge.
set(VL_SANITIZER_TEST_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:intercept_tls_get_addr=0:print_suppressions=0")
if(VISTALUME_TSAN)
  set(VL_SANITIZER_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
endif()

# vl_add_test(<name> [CLI] [ENGINE] [BESIDE_DATA] SOURCES ... LIBS ... [DEPENDS ...] [DEFINES ...]
#             [LABELS ...] [TIMEOUT <seconds>])
#   CLI: the program runs the built reelforge-cli (REELFORGE_CLI_PATH).
#   ENGINE: the program loads the built engine library (REELFORGE_PLUGIN_PATH).
#   BESIDE_DATA: built beside the editor's data, where the services object looks for it
#     (BUILT_DATA_DIR), after the data folders and language packs.
#   DEPENDS: further targets built first; DEFINES: further compile definitions.
#   LABELS: ctest labels of every case; "long" keeps them out of scripts/test.sh's run
#     (run them with `ctest --test-dir build -L long`). TIMEOUT: seconds, for runs longer
#     than the default allows.
function(vl_add_test name)
  if(NOT VISTALUME_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "CLI;ENGINE;BESIDE_DATA" "TIMEOUT" "SOURCES;LIBS;DEPENDS;DEFINES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Test files are batched as libraries are (parsing gtest and wx is most of a test
  # file's compile); a file whose file-local helpers clash with a neighbour's is
  # named in vl_compile_alone().
  # A test's own code needs neither the optimiser nor full debug information (line
  # tables still place every failure and sanitizer report): compiled so, the test
  # programs build in half the time. The code under test is the libraries', built
  # as configured.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g1>)
  # A format string that does not match its arguments, or an else that binds to a
  # gtest macro's hidden if, quietly makes a test check less than it says.
  target_compile_options(${name} PRIVATE -Werror=format -Werror=dangling-else)
  # In a batch each test file is an included file, and GCC then warns about every test
  # class whose fixture sits in the file's anonymous namespace, though all is one unit.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_CLI)
    # The program judges the engine harness: it runs the built reelforge-cli.
    target_compile_definitions(${name} PRIVATE REELFORGE_CLI_PATH="$<TARGET_FILE:reelforge-cli>")
    add_dependencies(${name} reelforge-cli)
  endif()
  if(T_ENGINE)
    target_compile_definitions(${name} PRIVATE REELFORGE_PLUGIN_PATH="$<TARGET_FILE:reelforgeplugin>")
    add_dependencies(${name} reelforgeplugin)
  endif()
  if(T_BESIDE_DATA)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VISTALUME_DATA_OUTPUT_DIR})
    target_compile_definitions(${name} PRIVATE BUILT_DATA_DIR="${VISTALUME_DATA_OUTPUT_DIR}")
    add_dependencies(${name} data_folders language_packs)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(T_DEFINES)
    target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  endif()
  # A sanitizer's runtime leaves the loader little static TLS room for libraries opened late:
  # the decoders' module, loaded with the first media node, then fails to load in a sanitized
  # editor and every clip reads as damaged. The tests, and the programs they start, get more.
  # (A property of its own: the test discovery splits a list in one property's value.)
  set(tls)
  if(VISTALUME_SANITIZE OR VISTALUME_TSAN)
    set(tls ENVIRONMENT_MODIFICATION "GLIBC_TUNABLES=set:glibc.rtld.optional_static_tls=65536")
  endif()
  # Sanitized code runs several times slower: whole-disc encodes need the room.
  set(timeout 300)
  if(VISTALUME_SANITIZE OR VISTALUME_TSAN)
    set(timeout 1200)
  endif()
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  endif()
  set(labels)
  if(T_LABELS)
    set(labels LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${VL_SANITIZER_TEST_ENVIRONMENT}" ${tls} ${labels})
endfunction()
