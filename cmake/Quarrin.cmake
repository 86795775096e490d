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
  # Line tables are enough to place a failure; the variable locations that
  # -g adds cost half of a test file's compile time. Test code is assertions
  # and set-up, not the work measured: -Og compiles it a third faster than
  # -O2 (the libraries under test keep the build's own flags).
  set(test_flags $<$<CONFIG:RelWithDebInfo>:-Og -g1>)
  target_compile_options(${name} PRIVATE ${test_flags})
  # Programs testing the same libraries (the window tests: one per folder)
  # share one precompiled header, compiled in a holder target of their flags.
  # The holder defines none of the QUARRIN_* paths: a header compiled without
  # a macro stays valid where it is defined, one compiled with it does not
  # where it differs (QUARRIN_TEST_DATA does for each program).
  string(MAKE_C_IDENTIFIER "test_pch_${T_LIBS}" holder)
  if(NOT TARGET ${holder})
    set(src ${CMAKE_BINARY_DIR}/test_pch/${holder}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// precompiled header holder\n")
    add_library(${holder} OBJECT ${src})
    # The header is compiled as for the programs (-fPIE, not a library's -fPIC),
    # or the compiler refuses it for them.
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${holder} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(${holder} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock Threads::Threads)
    target_compile_options(${holder} PRIVATE ${test_flags})
    target_precompile_headers(${holder} PRIVATE ${pch})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${holder})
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
