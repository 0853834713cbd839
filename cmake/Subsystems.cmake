# Helpers that turn the source layout into targets.

function(tl_collect OUT)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  # A folder and one inside it may both be named: each file once.
  list(REMOVE_DUPLICATES srcs)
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
# no more of it than before; files of none of the folders are compiled on
# their own. TL_UNITY=OFF compiles each file on its own, for quicker
# rebuilds of one file. A file marked SKIP_UNITY_BUILD_INCLUSION, or with
# compile options of its own, stays out of the batches.
#
# The batches are written here rather than by CMake's unity build: they
# include their files by paths relative to the source folder, so a batch's
# text is the same in every checkout and ccache serves a clone in another
# folder (CI's, a second worktree) from what an earlier build compiled.
function(tl_unity NAME)
  if(NOT TL_UNITY)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DIRS" ${ARGN})
  set_property(TARGET ${NAME} PROPERTY TL_UNITY_DIRS "${A_DIRS}")
  # With folders, the files the target has now are the ones batched: a file
  # added later is compiled on its own.
  get_target_property(srcs ${NAME} SOURCES)
  set_property(TARGET ${NAME} PROPERTY TL_UNITY_SOURCES "${srcs}")
  # The batches are made once the folder's files have all their properties.
  # (its arguments are read when it runs: the name goes in as text now)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tl_unity_write [[${NAME}]])")
  # GCC warns of a type in an anonymous namespace used in a type of an
  # "included" file, which every file of a batch is.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${NAME} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A target's source by its full path (a generator expression as it is).
function(tl_unity_path OUT FILE BASE)
  if(NOT IS_ABSOLUTE "${FILE}" AND NOT FILE MATCHES "^\\$<")
    set(FILE ${BASE}/${FILE})
  endif()
  set(${OUT} ${FILE} PARENT_SCOPE)
endfunction()

function(tl_unity_write NAME)
  get_target_property(dirs ${NAME} TL_UNITY_DIRS)
  get_target_property(base ${NAME} SOURCE_DIR)
  get_target_property(srcs ${NAME} SOURCES)
  # Every source by its full path; a batch takes those that may be batched.
  set(batchable)
  foreach(f ${srcs})
    tl_unity_path(path ${f} ${base})
    if(path MATCHES "^${CMAKE_SOURCE_DIR}/.*\\.cpp$")
      get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(options ${path} COMPILE_OPTIONS)
      get_source_file_property(defines ${path} COMPILE_DEFINITIONS)
      if(NOT skip AND NOT options AND NOT defines)
        list(APPEND batchable ${path})
      endif()
    endif()
  endforeach()
  # The groups: a folder's files each (a file kept out still counts where
  # the batches divide), or every source in order.
  set(groups)
  if(dirs)
    get_target_property(first ${NAME} TL_UNITY_SOURCES)
    # A folder inside another takes its files first.
    set(keyed)
    foreach(d ${dirs})
      string(LENGTH "${d}" n)
      math(EXPR n "1000 - ${n}")
      list(APPEND keyed "${n}|${d}")
    endforeach()
    list(SORT keyed)
    set(dirs)
    foreach(k ${keyed})
      string(REGEX REPLACE "^[0-9]+\\|" "" d "${k}")
      list(APPEND dirs ${d})
    endforeach()
    foreach(d ${dirs})
      set(group)
      foreach(f ${first})
        if(f MATCHES "^${CMAKE_SOURCE_DIR}/${d}/.*\\.cpp$")
          list(APPEND group ${f})
        endif()
      endforeach()
      list(REMOVE_ITEM first ${group})
      string(MAKE_C_IDENTIFIER "${d}" id)
      set(files_${id} ${group})
      list(APPEND groups ${id})
    endforeach()
  else()
    set(files_all ${batchable})
    set(groups all)
  endif()
  # (in the build folder's root whichever folder declares the library: a
  # batch's path is part of what the compiler cache keys on)
  set(out ${CMAKE_BINARY_DIR}/CMakeFiles/${NAME}.dir/TlUnity)
  set(unity)
  set(batched)
  foreach(id ${groups})
    # A folder's files in batches of even size (n files in ceil(n / size)
    # batches); without folders, batches of the full size in order.
    list(LENGTH files_${id} n)
    if(n EQUAL 0)
      continue()
    endif()
    math(EXPR batches "(${n} + ${TL_UNITY_BATCH_SIZE} - 1) / ${TL_UNITY_BATCH_SIZE}")
    set(i 0)
    foreach(f ${files_${id}})
      if(dirs)
        math(EXPR b "${i} * ${batches} / ${n}")
      else()
        math(EXPR b "${i} / ${TL_UNITY_BATCH_SIZE}")
      endif()
      if(f IN_LIST batchable)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        string(APPEND text_${b} "#include \"${rel}\"\n")
        list(APPEND batched ${f})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    math(EXPR last "${batches} - 1")
    foreach(b RANGE ${last})
      if(NOT DEFINED text_${b})
        continue()
      endif()
      set(file ${out}/unity_${id}_${b}.cxx)
      file(CONFIGURE OUTPUT ${file} CONTENT "/* generated by tl_unity */\n${text_${b}}" @ONLY)
      list(APPEND unity ${file})
      unset(text_${b})
    endforeach()
  endforeach()
  # The target compiles the batches and every source none of them took.
  set(keep)
  foreach(f ${srcs})
    tl_unity_path(path ${f} ${base})
    if(NOT path IN_LIST batched)
      list(APPEND keep ${f})
    endif()
  endforeach()
  set_property(TARGET ${NAME} PROPERTY SOURCES ${keep} ${unity})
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

# tl_subsystem_add(target DIRS ... [EXCLUDE files] [EXCLUDE_DIRS dirs]): adds
# the folders to a library that tl_subsystem made, batched by folder as its
# own folders are.
function(tl_subsystem_add NAME)
  tl_collect(srcs ${ARGN})
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  target_sources(${NAME} PRIVATE ${srcs})
  if(TL_UNITY)
    set_property(TARGET ${NAME} APPEND PROPERTY TL_UNITY_DIRS ${A_DIRS})
    set_property(TARGET ${NAME} APPEND PROPERTY TL_UNITY_SOURCES ${srcs})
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
  # lines), and without the undefined-behaviour checks, which took a third
  # of its compile time: the libraries keep them, and the address checks
  # stay on in the tests too, all but the check of a local used after its
  # block ended, which took another quarter.
  target_compile_options(test_${LABEL} PRIVATE -Wno-subobject-linkage -O0 -g0
                         $<$<BOOL:${TL_SANITIZE}>:-fno-sanitize=undefined -fno-sanitize-address-use-after-scope>)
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
          -D "TEST_WORKDIR=${CMAKE_BINARY_DIR}"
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
