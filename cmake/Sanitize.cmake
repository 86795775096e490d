# QUARRIN_SANITIZE=ON builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer; undefined behaviour aborts the test that meets it
# instead of printing a line nobody reads. Use its own build folder
# (make check-sanitize uses build-sanitize).
# QUARRIN_FUZZ=ON (clang only, implies the sanitizers) adds the coverage the
# fuzzer steers by and builds the fuzz targets (make fuzz uses build-fuzz).
option(QUARRIN_SANITIZE "Build with -fsanitize=address,undefined" OFF)
option(QUARRIN_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(QUARRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUARRIN_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(QUARRIN_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QUARRIN_SANITIZE)
  set(QUARRIN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${QUARRIN_SANITIZE_FLAGS})
  add_link_options(${QUARRIN_SANITIZE_FLAGS})
endif()
