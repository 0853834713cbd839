# Helpers that turn the source layout into targets.

function(tl_collect OUT)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${x})
  endforeach()
  foreach(x ${A_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${x}/")
  endforeach()
  set(${OUT} ${srcs} PARENT_SCOPE)
endfunction()

# tl_unity(target [DIRS folders...]): most of a library file's compile time
# goes to parsing the same headers again, so a library's files are compiled
# in batches of up to TL_UNITY_BATCH_SIZE (names local to a file must be
# unique within its library). With DIRS, a batch holds files of one of the
# folders only, so that a program that links a part of the library pulls in
# no more of it than before. TL_UNITY=OFF compiles each file on its own, for
# quicker rebuilds of one file.
function(tl_unity NAME)
  if(NOT TL_UNITY)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DIRS" ${ARGN})
  set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${TL_UNITY_BATCH_SIZE})
  if(A_DIRS)
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(srcs ${NAME} SOURCES)
    foreach(d ${A_DIRS})
      set(group)
      foreach(f ${srcs})
        if(f MATCHES "^${CMAKE_SOURCE_DIR}/${d}/.*\\.cpp$")
          list(APPEND group ${f})
        endif()
      endforeach()
      list(REMOVE_ITEM srcs ${group})
      # Batches of even size: n files in ceil(n / size) batches.
      list(LENGTH group n)
      math(EXPR batches "(${n} + ${TL_UNITY_BATCH_SIZE} - 1) / ${TL_UNITY_BATCH_SIZE}")
      set(i 0)
      foreach(f ${group})
        math(EXPR b "${i} * ${batches} / ${n}")
        string(MAKE_C_IDENTIFIER "${d}_${b}" id)
        set_source_files_properties(${f} PROPERTIES UNITY_GROUP ${id})
        math(EXPR i "${i} + 1")
      endforeach()
    endforeach()
  endif()
  # GCC warns of a type in an anonymous namespace used in a type of an
  # "included" file, which every file of a batch is.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${NAME} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tl_subsystem(name DIRS ... [EXCLUDE files] [EXCLUDE_DIRS dirs])
function(tl_subsystem NAME)
  tl_collect(srcs ${ARGN})
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
    tl_unity(${NAME} DIRS ${A_DIRS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

function(tl_link NAME)
  get_target_property(type ${NAME} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${NAME} INTERFACE ${ARGN})
  else()
    target_link_libraries(${NAME} PUBLIC ${ARGN})
  endif()
endfunction()

# tl_test(label DIRS ... LIBS ...): one GoogleTest binary per subsystem.
function(tl_test LABEL)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE_DIRS;LIBS" ${ARGN})
  tl_collect(srcs DIRS ${A_DIRS} EXCLUDE_DIRS ${A_EXCLUDE_DIRS})
  # tests/base/os belongs to the platform layer's binary
  if(LABEL STREQUAL "base")
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/base/os/")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${LABEL} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/leakcheck/leakcheck.cpp)
  target_include_directories(test_${LABEL} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(test_${LABEL} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  # Most of a test file's compile time goes to the test framework's and the
  # standard library's headers and templates: test files are compiled in
  # batches, so names local to a test file must be unique within its binary.
  # (GCC warns of a fixture in an anonymous namespace of an included file.)
  set_target_properties(test_${LABEL} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # The leak check at the tests' end (tests/support/leakcheck) stays out of the batches.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/leakcheck/leakcheck.cpp
      TARGET_DIRECTORY test_${LABEL} PROPERTIES SKIP_UNITY_BUILD_INCLUDE ON)
  # Test code is mostly calls and checks, and compiling it is most of the
  # build: it is compiled without optimisation or debug information (the
  # libraries it tests keep theirs, so a sanitizer report still has their
  # lines).
  target_compile_options(test_${LABEL} PRIVATE -Wno-subobject-linkage -O0 -g0)
  target_compile_definitions(test_${LABEL} PRIVATE
      TL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # One CTest test per suite, listed after each link (cmake/TlTestSuites.cmake).
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/test_${LABEL}_suites.cmake")
  # A change of the script relinks the binary, which writes its suites again.
  set_property(TARGET test_${LABEL} APPEND PROPERTY LINK_DEPENDS
               "${CMAKE_SOURCE_DIR}/cmake/TlTestSuites.cmake")
  add_custom_command(TARGET test_${LABEL} POST_BUILD
      BYPRODUCTS "${suites_file}"
      COMMAND "${CMAKE_COMMAND}"
          -D "TEST_EXECUTABLE=$<TARGET_FILE:test_${LABEL}>"
          -D "TEST_LABEL=${LABEL}" -D TEST_TIMEOUT=300
          -D "TEST_WORKDIR=${CMAKE_CURRENT_BINARY_DIR}"
          -D "OUT_FILE=${suites_file}"
          -P "${CMAKE_SOURCE_DIR}/cmake/TlTestSuites.cmake"
      VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/test_${LABEL}_include.cmake")
  file(WRITE "${include_file}"
      "if(EXISTS \"${suites_file}\")\n"
      "  include(\"${suites_file}\")\n"
      "else()\n"
      "  add_test(test_${LABEL}_NOT_BUILT test_${LABEL}_NOT_BUILT)\n"
      "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# A benchmark program of the sources below DIRS, with single files of
# SOURCES beside them; ALLOCS counts the program's heap allocations
# (bench/support/benchalloc.h).
function(tl_bench LABEL)
  cmake_parse_arguments(A "ALLOCS" "" "DIRS;LIBS;SOURCES" ${ARGN})
  tl_collect(srcs DIRS ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(bench_${LABEL} ${srcs} ${A_SOURCES})
  target_include_directories(bench_${LABEL} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${LABEL} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(A_ALLOCS)
    tl_bench_allocs(bench_${LABEL})
  endif()
endfunction()

# The allocation counter for a benchmark program made without tl_bench.
function(tl_bench_allocs TARGET)
  target_sources(${TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support/benchalloc.cpp)
endfunction()
