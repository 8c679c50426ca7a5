# File streams, archives, the random table and key names.
list(APPEND FEROX_MEDIA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/specs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lockstep_random.cpp
)
