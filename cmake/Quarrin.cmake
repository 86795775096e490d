# quarrin_test_dir(<name> DIR <folder> [AREAS] LIBS <targets...>)
# One GoogleTest program from every *_test.cpp in <folder> (with AREAS, also
# in its subfolders, one per area, each of which includes the test headers
# by their path from <folder>); CTest lists each
# test case. Every one links test_support, through which tests start outside
# programs. Tests run with the fixture folder in QUARRIN_FIXTURES.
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUARRIN_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
    TEST_PREFIX "${name}.")
endfunction()
