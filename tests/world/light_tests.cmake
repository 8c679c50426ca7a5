# Lights: records and boxes, the "lights" entry, the light and tint tables
# with their cache file, and the lighting pass.
set(_light_dir ${CMAKE_CURRENT_LIST_DIR})
ferox_add_test(world_light_list_test SOURCES ${_light_dir}/light_list_test.cpp LIBS ferox_world)
ferox_add_test(world_light_file_test SOURCES ${_light_dir}/light_file_test.cpp LIBS ferox_world)
ferox_add_test(world_light_tables_test SOURCES ${_light_dir}/light_tables_test.cpp LIBS ferox_world)
ferox_add_test(world_light_screen_test SOURCES ${_light_dir}/light_screen_test.cpp LIBS ferox_world)
