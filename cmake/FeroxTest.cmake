# ferox_add_test(NAME SOURCES src... LIBS lib... [ENVIRONMENT var=value...])
# builds a GoogleTest executable and registers its tests with CTest.  Every
# test runs headless on SDL's dummy video and audio drivers (the offscreen
# driver loads EGL, whose libraries leak at exit under LeakSanitizer).
function(ferox_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set(env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy ${T_ENVIRONMENT})
  # The list's separators must survive the trip through the discovery script.
  string(REPLACE ";" "\\;" env "${env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
