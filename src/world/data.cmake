# Resource cache and checksums, art items and particles, object types and
# the tile tables.
list(APPEND FEROX_WORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache_level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loader_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiles.cpp
)
list(APPEND FEROX_WORLD_LIBS ferox_media ferox_interpreter)
# The data loader reads the language and plot settings.
list(APPEND FEROX_WORLD_LIBS ferox_platform)
