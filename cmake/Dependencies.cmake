# Every dependency is found through the package's own CMake configuration
# where it ships one, else through pkg-config.  A missing one stops the
# configuration with its name.
find_package(PkgConfig REQUIRED)

find_package(SDL3 3.4 REQUIRED CONFIG COMPONENTS SDL3)
find_package(SDL3_mixer 3.2 REQUIRED CONFIG)
find_package(SDL3_net 3.2 REQUIRED CONFIG)
find_package(toml11 4 REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED CONFIG)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
# FluidSynth's pkg-config chain (through PipeWire's SPA headers) adds
# -fno-strict-overflow and -fno-strict-aliasing to every target that links
# it; the first turns off the sanitizer's signed-overflow checks, which the
# lock-step simulation relies on.  Only its headers and libraries are used.
set_property(TARGET PkgConfig::FLUIDSYNTH PROPERTY INTERFACE_COMPILE_OPTIONS "")
find_package(Threads REQUIRED)
# Online play: WebRTC peers and data channels on GStreamer's webrtcbin (with
# libnice), the signalling WebSocket on libsoup.
pkg_check_modules(GSTWEBRTC REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-sdp-1.0 gstreamer-webrtc-1.0 nice)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)

if(FEROX_TESTS)
  find_package(GTest REQUIRED CONFIG)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(FEROX_SOUNDFONT "" CACHE FILEPATH "General MIDI SoundFont used by the tests")
  if(NOT FEROX_SOUNDFONT)
    find_file(FEROX_SOUNDFONT_FOUND NAMES TimGM6mb.sf2 FluidR3_GM.sf2 default-GM.sf2
      PATHS /usr/share/sounds/sf2 /usr/share/soundfonts NO_DEFAULT_PATH)
    if(NOT FEROX_SOUNDFONT_FOUND)
      message(FATAL_ERROR "No General MIDI SoundFont found (install timgm6mb-soundfont or set FEROX_SOUNDFONT)")
    endif()
    set(FEROX_SOUNDFONT ${FEROX_SOUNDFONT_FOUND} CACHE FILEPATH "" FORCE)
  endif()
endif()

if(FEROX_BENCH)
  find_package(benchmark REQUIRED CONFIG)
endif()
