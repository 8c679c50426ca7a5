# Input events, the cursor, the keys that act everywhere and gamepads, on
# the dummy video driver with injected events and virtual gamepads.
ferox_add_test(platform_event_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_test.cpp
  LIBS ferox_platform)
ferox_add_test(platform_gamepad_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamepad_test.cpp
  LIBS ferox_platform)
ferox_add_test(platform_quit_signals_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_signals_test.cpp
  LIBS ferox_platform)
