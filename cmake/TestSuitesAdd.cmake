# Run by ctest (see TestSuites.cmake): lists an executable's tests and writes one add_test per
# suite and kind of test (plain, screenshot, small screen, small-screen screenshot).
function(cm_write_test_suites)
  cmake_parse_arguments(arg "" "EXECUTABLE;WORKING_DIRECTORY;OUTPUT" "ENVIRONMENT;SMALL_ENVIRONMENT" ${ARGN})
  # Listing starts the whole program (the sanitizers' set-up, Qt's libraries): a starved machine
  # took forty seconds for one, and a listing that fails leaves ctest with no tests at all. The
  # limit only catches a program that hangs.
  execute_process(COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    TIMEOUT 600 RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${arg_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
  endif()
  # Names hold neither brackets nor semicolons; the "# GetParam() = ..." notes after them may.
  string(REGEX REPLACE "[][;]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(all_${suite} 0)
    elseif(line MATCHES "^  +([^ ]+)$" AND NOT suite STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
      set(kind plain)
      set(full "${suite}.${name}")
      if(full MATCHES "Screenshot" AND full MATCHES "At1024x600")
        set(kind small_shots)
      elseif(full MATCHES "Screenshot")
        set(kind shots)
      elseif(full MATCHES "At1024x600")
        set(kind small)
      endif()
      list(APPEND "${kind}_${suite}" "${full}")
      math(EXPR all_${suite} "${all_${suite}} + 1")
    endif()
  endforeach()

  set(content "")
  foreach(suite IN LISTS suites)
    foreach(kind plain shots small small_shots)
      set(tests "${${kind}_${suite}}")
      list(LENGTH tests count)
      if(count EQUAL 0)
        continue()
      endif()
      if(count EQUAL all_${suite})
        set(filter "${suite}.*")
      else()
        list(JOIN tests ":" filter)
      endif()
      set(name "${suite}")
      set(labels "")
      set(env "${arg_ENVIRONMENT}")
      if(kind MATCHES "shots")
        string(APPEND name ".Screenshots")
        set(labels "screenshot")
      endif()
      if(kind MATCHES "small")
        string(APPEND name ".At1024x600")
        set(env "${arg_SMALL_ENVIRONMENT}")
      endif()
      # The limit only catches a hung suite, whatever CPU the machine leaves the tests: niced
      # beside a load on every core, suites took up to twenty-one times as long as on a machine
      # running other builds, and the longest takes four and a half minutes there.
      set(timeout 10800)
      string(APPEND content
        "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
        " TIMEOUT ${timeout} ENVIRONMENT [==[${env}]==] LABELS [==[${labels}]==])\n")
    endforeach()
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${content}")
endfunction()
