# quarrin_test_dir(<name> DIR <folder> LIBS <targets...>)
# One GoogleTest program from every *_test.cpp in <folder>; CTest lists each
# test case. Every one links test_support, through which tests start outside
# programs. Tests run with the fixture folder in QUARRIN_FIXTURES.
function(quarrin_test_dir name)
  cmake_parse_arguments(T "" "DIR" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${T_SOURCES})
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
