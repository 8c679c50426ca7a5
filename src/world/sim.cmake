# Objects, damage and teams, the level and its tick, movement and physics,
# collision; with the parts of views and lights that the simulation uses.
list(APPEND FEROX_WORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/collide.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_file_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_file_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_file_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/move.cpp
  ${CMAKE_CURRENT_LIST_DIR}/objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/objects_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_players.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_keys.cpp
)
list(APPEND FEROX_WORLD_LIBS ferox_media ferox_interpreter)
