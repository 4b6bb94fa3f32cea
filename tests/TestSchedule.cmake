# Which tests ctest may run side by side, read when ctest lists the tests.
#
# Many tests spend most of their time waiting (a page's time-out, an engine's answer, a player's
# first frame) with a processor idle. ctest runs four slots a processor, fewer where memory is
# short (see scripts/ctest-once-more.sh); a test takes as many slots as its processes keep busy,
# so waiting tests overlap and busy ones don't crowd each other. A test unknown to the measure
# takes a whole processor. The longest tests start first, so no long one is left running alone
# at the end.
#
# TestScheduleData.cmake holds the measure; scripts/measure-test-load.py makes it again.
include(${CMAKE_CURRENT_LIST_DIR}/TestScheduleData.cmake)

foreach(entry IN LISTS mvi_suite_slots)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 slots)
  set("mvi_suite_${name}" ${slots})
endforeach()

foreach(entry IN LISTS mvi_tests)
  string(REGEX MATCH "^(.*)=([0-9]+),([0-9]+)$" matched "${entry}")
  if(matched)
    set("mvi_test_slots_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
    set("mvi_test_seconds_${CMAKE_MATCH_1}" ${CMAKE_MATCH_3})
  endif()
endforeach()

foreach(test IN LISTS mirvo_core_tests_TESTS)
  set(slots 4)
  string(REGEX MATCH "^[^.]*" suite "${test}")
  if(DEFINED "mvi_test_slots_${test}")
    set(slots ${mvi_test_slots_${test}})
  elseif(DEFINED "mvi_suite_${suite}")
    set(slots ${mvi_suite_${suite}})
  endif()
  set(cost 0)
  if(DEFINED "mvi_test_seconds_${test}")
    set(cost ${mvi_test_seconds_${test}})
  endif()
  set_tests_properties("${test}" PROPERTIES PROCESSORS ${slots} COST ${cost})
  # Under scripts/run-sanitized-tests.sh each process of the test, its children too, writes its
  # sanitizer reports into a file named after the test. The sanitizers read their options as
  # name=value pairs split at blanks and colons, so the file's name keeps only the name's
  # letters, digits, dots and dashes: a parameterised test's name holds its parameter's value.
  if(DEFINED ENV{MVI_SANITIZER_REPORTS})
    string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" report_name "${test}")
    set(report_path "$ENV{MVI_SANITIZER_REPORTS}/${report_name}")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::log_path=${report_path};UBSAN_OPTIONS=string_append::log_path=${report_path}")
  endif()
endforeach()
