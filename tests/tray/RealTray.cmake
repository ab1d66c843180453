# The program in a real notification area under Xvfb with trayer; needs no network.
if(TARGET packetscopia)
  add_test(NAME RealTray.IconMenuAndLifetime
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/real_tray_test.sh $<TARGET_FILE:packetscopia>)
  set_tests_properties(RealTray.IconMenuAndLifetime PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

# A minimized window brought back from the tray, under a real window manager (openbox).
if(TARGET packetscopia)
  add_test(NAME RealTray.MinimizedWindowComesBack
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/real_wm_test.sh $<TARGET_FILE:packetscopia>)
  set_tests_properties(RealTray.MinimizedWindowComesBack PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
