# The framebuffer, window and presentation on the dummy video driver;
# screenshots are read back by Pillow.
ferox_add_test(platform_video_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp
  LIBS ferox_platform ferox_platform_test_support)
target_compile_definitions(platform_video_test PRIVATE
  FEROX_PYTHON="${Python3_EXECUTABLE}" FEROX_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
