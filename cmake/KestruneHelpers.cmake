# kestrune_test(NAME SOURCES... LIBS ... [LABELS ...])
# One GoogleTest executable, registered with CTest under its own name.
function(kestrune_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrune_testkit GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "KESTRUNE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=xcb")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # Windows on one X display take the keyboard focus from each other, and a button
  # that loses the focus while pressed lets go without a click: tests that show
  # windows take turns on the display; the others run beside them.
  if("gl" IN_LIST ARG_LABELS OR "widgets" IN_LIST ARG_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-display)
  endif()
endfunction()
