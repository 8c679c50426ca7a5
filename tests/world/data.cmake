# Resource cache and checksums, art items and particles, object types, and
# the interpreter's loading, file, string and array built-ins.
set(_data_dir ${CMAKE_CURRENT_LIST_DIR})
ferox_add_test(world_data_crc_test SOURCES ${_data_dir}/data_crc_test.cpp LIBS ferox_world)
ferox_add_test(world_data_lisp_files_test SOURCES ${_data_dir}/data_lisp_files_test.cpp LIBS ferox_world)
ferox_add_test(world_data_cache_test SOURCES ${_data_dir}/data_cache_test.cpp LIBS ferox_world)
ferox_add_test(world_data_art_test SOURCES ${_data_dir}/data_art_test.cpp LIBS ferox_world)
ferox_add_test(world_data_types_test SOURCES ${_data_dir}/data_types_test.cpp LIBS ferox_world)
# "ferox -lisp" through the real executable.
ferox_add_test(world_data_lisp_prompt_test SOURCES ${_data_dir}/data_lisp_prompt_test.cpp LIBS ferox_world)
target_compile_definitions(world_data_lisp_prompt_test PRIVATE FEROX_BIN="$<TARGET_FILE:ferox>")
add_dependencies(world_data_lisp_prompt_test ferox)
# The data loader: start-up sequence, tile tables, the built-in font.
ferox_add_test(world_loader_data_test SOURCES ${_data_dir}/loader_data_test.cpp LIBS ferox_world)
ferox_add_test(world_loader_tiles_test SOURCES ${_data_dir}/loader_tiles_test.cpp LIBS ferox_world)
ferox_add_test(world_loader_font_test SOURCES ${_data_dir}/loader_font_test.cpp LIBS ferox_world)
