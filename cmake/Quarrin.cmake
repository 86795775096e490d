# quarrin_test_dir(<name> DIR <folder> [AREAS] LIBS <targets...>)
# One GoogleTest program from every *_test.cpp in <folder> (with AREAS, also
# in its subfolders, one per area, each of which includes the test headers
# by their path from <folder>); CTest lists each
# test case. Every one links test_support, through which tests start outside
# programs. Tests run with the fixture folder in QUARRIN_FIXTURES.
#
# CI builds from nothing on two cores, so test programs are built the cheap
# way: the headers nearly every test file reads (GoogleTest, the standard
# library, and what quarrin_test_headers names for the libraries in LIBS) are
# compiled once per program. No unity build: test files keep file-local
# helpers of the same names (Fixture, Row), which batches would merge.
function(quarrin_test_dir name)
  cmake_parse_arguments(T "AREAS" "DIR" "LIBS;SOURCES" ${ARGN})
  if(T_AREAS)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${T_SOURCES})
  if(T_AREAS)
    target_include_directories(${name} PRIVATE ${T_DIR})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QUARRIN_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    QUARRIN_TEST_DATA="${T_DIR}"
    QUARRIN_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set(pch <gtest/gtest.h> ${quarrin_std_headers})
  foreach(lib ${T_LIBS})
    if(TARGET ${lib})
      get_target_property(h ${lib} QUARRIN_TEST_HEADERS)
      if(h)
        list(APPEND pch ${h})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES pch)
  target_precompile_headers(${name} PRIVATE ${pch})
  # Line tables are enough to place a failure; the variable locations that
  # -g adds cost half of a test file's compile time.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUARRIN_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
    TEST_PREFIX "${name}.")
endfunction()

# The standard headers most test files include; one parse per test program.
set(quarrin_std_headers <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <set> <sstream> <string> <string_view> <unordered_map> <vector>)

# quarrin_test_headers(<library> <headers...>): headers that test programs
# linking <library> precompile (give <...> or absolute paths).
function(quarrin_test_headers lib)
  set_property(TARGET ${lib} APPEND PROPERTY QUARRIN_TEST_HEADERS ${ARGN})
endfunction()
