# The capture options dialog ("AVI Capture Options") with the movie it configures.
add_library(kestrune_capturedlg STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KestruneCapture.h ${CMAKE_CURRENT_LIST_DIR}/KestruneCapture.cpp)
target_include_directories(kestrune_capturedlg PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrune_capturedlg PUBLIC kestrune_capture kestrune_controls Qt6::Widgets
  PRIVATE kestrune_dialogs)
