include(GoogleTest)

# kestrune_test(NAME SOURCES... LIBS ... [LABELS ...] [ENVIRONMENT VAR=VALUE...])
# One GoogleTest executable whose cases CTest runs one by one, each named
# NAME.Suite.Case, so that a failing case is named and can be run alone
# (ctest -R 'NAME\.Suite\.Case'). The cases are listed when ctest starts (the program
# is asked for them then, on the display the tests run on), and each gets the labels,
# the environment, the timeout and the display's lock of its program.
function(kestrune_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrune_testkit GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_CASES NO_PRETTY_VALUES NO_PRETTY_TYPES
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  set(environment "KESTRUNE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" "QT_QPA_PLATFORM=xcb"
    ${ARG_ENVIRONMENT})
  set(properties "TIMEOUT 900 ENVIRONMENT [==[${environment}]==]")
  if(ARG_LABELS)
    string(APPEND properties " LABELS [==[${ARG_LABELS}]==]")
  endif()
  # Windows on one X display take the keyboard focus from each other, and a button
  # that loses the focus while pressed lets go without a click: cases that show
  # windows take turns on the display; the others run beside them.
  if("gl" IN_LIST ARG_LABELS OR "widgets" IN_LIST ARG_LABELS)
    string(APPEND properties " RESOURCE_LOCK x-display")
  endif()
  # Read by CTest after the list of cases (a list with semicolons in it cannot pass
  # through the discovery's own properties whole).
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_case_properties.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT
    "if(${name}_CASES)\n  set_tests_properties(\${${name}_CASES} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
