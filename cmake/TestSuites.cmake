# One ctest test per GoogleTest suite. Each test process costs a fixed start (loading a
# sanitized executable, ASan's shadow memory, Qt's offscreen platform) that is larger than most
# tests; running a suite's tests in one process pays it once per suite.
#
# cm_add_test_suites(TARGET
#     ENVIRONMENT var=value...            every suite of TARGET
#     [SMALL_ENVIRONMENT var=value...])   tests named "...At1024x600..." (a second entry)
# Tests named "...Screenshot..." get their own entry per suite with the label "screenshot".
# The suites are listed when ctest starts and the executable is newer than the last list.
set(CM_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuitesAdd.cmake")

function(cm_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT;SMALL_ENVIRONMENT")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  # Each variable as an argument of its own (a list passed as one is cut at its first entry).
  list(JOIN arg_ENVIRONMENT "]==] [==[" env)
  list(JOIN arg_SMALL_ENVIRONMENT "]==] [==[" small_env)
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(cm_exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${cm_exe}\")
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${cm_exe}\" OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${CM_TEST_SUITES_SCRIPT}]==])
    cm_write_test_suites(EXECUTABLE \"\${cm_exe}\"
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      OUTPUT [==[${base}_tests.cmake]==]
      ENVIRONMENT [==[${env}]==]
      SMALL_ENVIRONMENT [==[${small_env}]==])
  endif()
  include([==[${base}_tests.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
