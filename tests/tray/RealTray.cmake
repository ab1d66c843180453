# The program in a real notification area under Xvfb with trayer; needs no network.
if(TARGET packetscopia)
  add_test(NAME RealTray.IconMenuAndLifetime
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/real_tray_test.sh $<TARGET_FILE:packetscopia>)
  set_tests_properties(RealTray.IconMenuAndLifetime PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

# A status-notifier panel of the tests' own on a private session bus, under
# Xvfb and under a headless weston; and one program per session.
if(TARGET packetscopia)
  set(PS_SESSION ${CMAKE_CURRENT_LIST_DIR}/desktop_session.sh)
  set(PS_SNI ${CMAKE_CURRENT_LIST_DIR}/sni_host.py)
  foreach(mode x11 wayland)
    add_test(NAME StatusNotifier.Tray.${mode}
             COMMAND ${PS_SESSION} ${mode} /usr/bin/python3 ${PS_SNI} tray $<TARGET_FILE:packetscopia>)
  endforeach()
  add_test(NAME SingleInstance.SecondStartOpensTheFirst
           COMMAND ${PS_SESSION} x11 /usr/bin/python3 ${PS_SNI} single $<TARGET_FILE:packetscopia>)
  # Quit while Save As waits in its dialog (the embedded icon is blocked by
  # the dialog, so only the exported menu reaches the program then).
  add_test(NAME StatusNotifier.QuitDuringSaveAs
           COMMAND ${PS_SESSION} x11 /usr/bin/python3 ${PS_SNI} savequit $<TARGET_FILE:packetscopia>)
  # A native Wayland client: layout, a ping of 127.0.0.1 and the tray.
  add_test(NAME Wayland.WindowPingAndTray
           COMMAND ${PS_SESSION} wayland /usr/bin/python3 ${PS_SNI} run $<TARGET_FILE:packetscopia>)
  set_tests_properties(StatusNotifier.Tray.x11 StatusNotifier.Tray.wayland SingleInstance.SecondStartOpensTheFirst
                       StatusNotifier.QuitDuringSaveAs
                       Wayland.WindowPingAndTray
                       PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# A minimized window brought back from the tray, under a real window manager (openbox).
if(TARGET packetscopia)
  add_test(NAME RealTray.MinimizedWindowComesBack
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/real_wm_test.sh $<TARGET_FILE:packetscopia>)
  set_tests_properties(RealTray.MinimizedWindowComesBack PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# A desktop test whose server dies prints that server's log.
add_test(NAME Desktop.DeadServerIsReported COMMAND ${CMAKE_CURRENT_LIST_DIR}/servers_report_test.sh)
set_tests_properties(Desktop.DeadServerIsReported PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
