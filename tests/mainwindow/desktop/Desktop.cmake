# The window on real desktop parts: keys and clicks from the X server
# (Xvfb, xdotool), and what a screen reader reads (at-spi2-core, pyatspi).
add_executable(desktop_tests ${CMAKE_CURRENT_LIST_DIR}/RealKeysTest.cpp)
target_link_libraries(desktop_tests PRIVATE packetscopia_testmain packetscopia_fakes packetscopia_ui
                      packetscopia_platform)
target_include_directories(desktop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
add_test(NAME Desktop.RealKeysAndClicks COMMAND ${CMAKE_CURRENT_LIST_DIR}/xvfb_test.sh $<TARGET_FILE:desktop_tests>)
set_tests_properties(Desktop.RealKeysAndClicks PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

if(TARGET packetscopia)
  add_test(NAME Desktop.AccessibleTree
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray/desktop_session.sh x11 /usr/bin/python3
                   ${CMAKE_CURRENT_LIST_DIR}/accessible_test.py $<TARGET_FILE:packetscopia>)
  set_tests_properties(Desktop.AccessibleTree PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
