# quarrin_shared_library(<name> <sources...>)
# A library that more than one program or test program links: built once as
# a shared library in bin/, beside the programs, instead of a copy of it in
# every executable (each test program used to carry the whole application).
# The libFuzzer build (clang) keeps them static: clang's sanitizer and
# fuzzer run-times live in the executable only.
function(quarrin_shared_library name)
  if(QUARRIN_FUZZ)
    add_library(${name} STATIC ${ARGN})
    return()
  endif()
  add_library(${name} SHARED ${ARGN})
  # No <name>_EXPORTS definition: the objects compile exactly as they did in
  # a static library, so ccache keeps serving them.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  # Its own functions bind inside the library, as they did when linked
  # statically.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  # Every symbol a library uses must come from what it links: a missing
  # dependency fails the link, not the first program that loads it. (Under
  # the sanitizers the executable brings their run-time.)
  if(NOT QUARRIN_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  # The build type's debug information goes to a .dwo file beside each
  # object (split DWARF): the library in bin/ keeps its line tables and stays
  # small, and no link copies the debug information. gdb finds the .dwo
  # files by the folder the object was compiled in; for an object ccache
  # brought from another clone, run gdb from the build folder (or with
  # `set debug-file-directory <build folder>`).
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
  # Split DWARF still leaves a name index per object in the linked file (a
  # third of its size); gdb does not need it.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.debug_gnu_pubnames
            --remove-section=.debug_gnu_pubtypes $<TARGET_FILE:${name}>
    VERBATIM)
endfunction()

include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QUARRIN_PACKED_RELOCS)

# quarrin_program_objects(<program> <libraries...>)
# Links the objects of our shared libraries into the program itself, with
# what those libraries link from outside, in place of the libraries: a start
# then loads, maps and relocates none of them, and calls between them bind at
# link time instead of on their first call. The tests keep the libraries.
# (The libFuzzer build's libraries are archives already.)
function(quarrin_program_objects program)
  if(QUARRIN_FUZZ)
    target_link_libraries(${program} PRIVATE ${ARGN})
    return()
  endif()
  set(outside "")
  foreach(lib ${ARGN})
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${lib}>)
    target_include_directories(${program} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${program} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    get_target_property(deps ${lib} LINK_LIBRARIES)
    foreach(dep ${deps})
      if(dep AND NOT dep IN_LIST ARGN)
        list(APPEND outside ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES outside)
  target_link_libraries(${program} PRIVATE ${outside})
  # The relative relocations of the carried objects' tables packed (DT_RELR):
  # the loader reads a few KiB of them in place of a quarter MiB at the start.
  if(QUARRIN_PACKED_RELOCS)
    target_link_options(${program} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
  # As for the libraries: the linked objects' name indexes are of no use to gdb.
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.debug_gnu_pubnames
            --remove-section=.debug_gnu_pubtypes $<TARGET_FILE:${program}>
    VERBATIM)
endfunction()

# quarrin_unity_batches(<target> ROOT <folder> [APART <files...>])
# Compiles the target's .cpp files below <folder> in batches of
# QUARRIN_UNITY_BATCH (unity build): most of a library file's compile is the
# headers it includes, read once per batch instead of once per file. A batch
# holds the files of one folder only (a subfolder is a folder of its own), so
# the files of a folder may not keep file-local names (functions, types,
# constants, usings in an anonymous namespace or static) of the same name,
# and a macro a .cpp defines is #undef'd at its end. The files named in APART
# compile on their own, as do those with their own compile options.
set(QUARRIN_UNITY_BATCH 8 CACHE STRING "Library files compiled in one unity batch")
function(quarrin_unity_batches target)
  cmake_parse_arguments(U "" "ROOT" "APART" ${ARGN})
  get_target_property(srcs ${target} SOURCES)
  set(batched "")
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${U_ROOT} ${src})
    if(src MATCHES "\\.cpp$" AND NOT src IN_LIST U_APART AND NOT rel MATCHES "^\\.\\./")
      list(APPEND batched ${src})
    endif()
  endforeach()
  quarrin_unity_groups(${target} ${U_ROOT} ${QUARRIN_UNITY_BATCH} ${batched})
  # A type a batch's later file declares over another file's anonymous
  # namespace is no fault of the batch; gcc warns as it does for headers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# quarrin_unity_groups(<target> <root> <batch> <sources...>)
# Puts <sources> in unity batches of <batch> files of one folder below <root>
# each (a subfolder is a folder of its own); the target's other sources
# compile on their own.
function(quarrin_unity_groups target root batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${root} ${src})
    get_filename_component(folder ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "x${folder}" folder)
    if(NOT DEFINED count_${folder})
      set(count_${folder} 0)
    endif()
    math(EXPR group "${count_${folder}} / ${batch}")
    math(EXPR count_${folder} "${count_${folder}} + 1")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${folder}_${group})
  endforeach()
endfunction()

# quarrin_test_dir(<name> DIR <folder> [AREAS] [MAIN <source>] LIBS <targets...>)
# One GoogleTest program from every *_test.cpp in <folder> (with AREAS, also
# in its subfolders, one per area, each of which includes the test headers
# by their path from <folder>); CTest lists each
# test case. Every one links test_support, through which tests start outside
# programs. Tests run with the fixture folder in QUARRIN_FIXTURES. MAIN gives
# the program's own main in place of GoogleTest's.
#
# CI builds on two cores, so test code is compiled the cheap way (see the
# flags below). No precompiled headers: a test file compiled against one of
# Qt Widgets, Qt Test and GoogleTest takes longer than the same file reading
# the headers it includes (loading the 300 MB header is the cost), and ccache
# cannot reuse such a file in another clone. Most of a test file's compile is
# its headers, so the files compile in batches of eight (unity build; with
# AREAS, each area's files batch apart from the other areas'): a folder's
# test files may not keep file-local helpers (functions, fixtures, constants,
# usings) of the same name, which a batch merges.
function(quarrin_test_dir name)
  cmake_parse_arguments(T "AREAS" "DIR;MAIN" "LIBS;SOURCES" ${ARGN})
  if(T_AREAS)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  set(paths_cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(CONFIGURE OUTPUT ${paths_cpp} CONTENT [=[
#include "tests/support/test_paths.h"
namespace quarrin_test_paths {
const char* Fixtures() { return "@CMAKE_SOURCE_DIR@/tests/fixtures"; }
const char* TestData() { return "@T_DIR@"; }
const char* BinDir() { return "@CMAKE_BINARY_DIR@/bin"; }
const char* TestOutput() { return "@CMAKE_BINARY_DIR@/test-output"; }
const char* BuildDir() { return "@CMAKE_BINARY_DIR@"; }
const char* SourceDir() { return "@CMAKE_SOURCE_DIR@"; }
}
]=] @ONLY)
  add_executable(${name} ${srcs} ${T_SOURCES} ${T_MAIN} ${paths_cpp})
  set(batch 8)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # A fixture in a file's anonymous namespace is that file's own; in a batch
  # the file is an included one, and gcc warns about each TEST_F over it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(T_AREAS)
    # Batches of eight within each area: one area's helpers never meet
    # another's.
    quarrin_unity_groups(${name} ${T_DIR} ${batch} ${srcs})
  endif()
  if(T_AREAS)
    target_include_directories(${name} PRIVATE ${T_DIR})
  endif()
  if(T_MAIN)
    # Its own main stays out of the batches.
    set_source_files_properties(${T_MAIN} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock Threads::Threads)
  # Paths come from ${name}_paths.cpp, not from definitions (see test_paths.h).
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/test_paths.h)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Qt Test's own folder definitions (for QFINDTESTDATA, unused here) are
  # absolute paths too.
  set_target_properties(${name} PROPERTIES QT_TESTCASE_BUILDDIR ".")
  # Line tables are enough to place a failure; the variable locations that
  # -g adds cost half of a test file's compile time. Test code is assertions
  # and set-up, not the work measured: -Og compiles it a third faster than
  # -O2 (the libraries under test keep the build's own flags).
  set(test_flags $<$<CONFIG:RelWithDebInfo>:-Og -g1>)
  target_compile_options(${name} PRIVATE ${test_flags})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUARRIN_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
    TEST_PREFIX "${name}.")
endfunction()

