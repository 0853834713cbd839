# Lists a test binary's suites and writes one CTest test per suite.
# Inputs: TEST_EXECUTABLE, TEST_LABEL, TEST_TIMEOUT, TEST_WORKDIR, OUT_FILE.
#
# A suite runs in one process: starting a sanitized test process costs more
# than most tests, so a process per test would spend most of the run on
# start-up and leak checks. Suites must not depend on state another suite
# leaves behind, and their tests run in declaration order.
#
# Every test, and every tool or program a test starts, draws with Mesa's
# software rasteriser on the calling thread and keeps no shader cache: its
# worker threads would multiply the load of a parallel run by the cores, and
# its cache is a fixed folder in the user's home that parallel runs share.
# The rasteriser's compiler skips its optimisation passes: a test compiles
# hundreds of programs and draws few pixels with each, so the optimiser took
# about half of a GL test's time, and the programs compute the same values.
set(environment "LP_NUM_THREADS=0;MESA_SHADER_CACHE_DISABLE=true;GALLIVM_PERF=nopt")
# The suites that show windows on the display and read its pixels back or
# press keys on it take the display in turn: run side by side, one's window
# covers the other's, or takes its keys.
set(display_suites Dx9Window D3d9GlWindow PpGl EnvSkyGl ProgramTest DownloadScreenshot
    DownloadWindowShown InputProbeLayout InputProbeTool InstanceWindow OsWindowTest)
# The suites whose tests each take a share of a minute or more on a loaded
# machine run one process per test, so that a parallel run spreads them over
# the cores instead of waiting for the suite's tests one after the other.
set(split_suites D3d9GlPs D3d9GlState D3d9GlVs D3d9GlTexture D3d9GlDevice PropShotTool
    TrnShotTool ShotImageTool)
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKDIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${rc}):\n${listing}\n${errors}")
endif()

# The time limit is a guard against hangs. It scales with the load the
# machine carries when the run starts (read when CTest reads this file): a
# machine loaded past its cores runs every test that many times slower. The
# highest of the three load averages counts, since the load of a run that
# just ended, or of the parallel run starting now, is not in the last minute
# yet; and the limit is never under twice the quiet one.
set(script [==[
if(NOT DEFINED tl_timeout_scale)
  set(tl_timeout_scale 2)
  if(EXISTS /proc/loadavg)
    file(READ /proc/loadavg tl_load)
    cmake_host_system_information(RESULT tl_cores QUERY NUMBER_OF_LOGICAL_CORES)
    if(tl_load MATCHES "^([0-9]+)[.0-9]* ([0-9]+)[.0-9]* ([0-9]+)" AND tl_cores GREATER 0)
      set(tl_highest ${CMAKE_MATCH_1})
      foreach(tl_average ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
        if(tl_average GREATER tl_highest)
          set(tl_highest ${tl_average})
        endif()
      endforeach()
      math(EXPR tl_timeout_scale "2 + ${tl_highest} / ${tl_cores}")
    endif()
  endif()
endif()
]==])
string(APPEND script "math(EXPR tl_timeout \"${TEST_TIMEOUT} * \${tl_timeout_scale}\")\n")

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(split FALSE)
set(lock "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', optionally
  # followed by a type comment; test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
      continue()
    endif()
    set(lock "")
    list(FIND display_suites "${suite}" display_index)
    if(display_index GREATER -1)
      set(lock " RESOURCE_LOCK display")
    endif()
    list(FIND split_suites "${suite}" split_index)
    set(split FALSE)
    if(split_index GREATER -1)
      set(split TRUE)
      continue()
    endif()
    set(name "${TEST_LABEL}.${suite}")
    set(filter "${suite}.*")
  elseif(split AND NOT suite STREQUAL "" AND line MATCHES "^  ([^ #][^ ]*)( .*)?$")
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${TEST_LABEL}.${suite}.${test}")
    set(filter "${suite}.${test}")
  else()
    continue()
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${TEST_LABEL}]==] TIMEOUT \${tl_timeout} WORKING_DIRECTORY [==[${TEST_WORKDIR}]==] ENVIRONMENT [==[${environment}]==]${lock})\n")
endforeach()
file(WRITE "${OUT_FILE}" "${script}")
