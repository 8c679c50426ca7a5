# Objects, damage, the level and its tick, movement, collision, and the
# determinism of a scripted world.
set(_sim_dir ${CMAKE_CURRENT_LIST_DIR})
function(ferox_sim_test name)
  ferox_add_test(${name} SOURCES ${ARGN} ${_sim_dir}/sim_support.cpp ${_sim_dir}/sim_game.cpp LIBS ferox_world)
endfunction()
ferox_sim_test(world_sim_collide_test ${_sim_dir}/sim_collide_test.cpp)
ferox_sim_test(world_sim_objects_test ${_sim_dir}/sim_objects_test.cpp)
ferox_sim_test(world_sim_level_test ${_sim_dir}/sim_level_test.cpp)
ferox_sim_test(world_sim_move_test ${_sim_dir}/sim_move_test.cpp)
ferox_sim_test(world_sim_determinism_test ${_sim_dir}/sim_determinism_test.cpp)
ferox_sim_test(world_sim_draw_test ${_sim_dir}/sim_draw_test.cpp)
ferox_sim_test(world_sim_extremes_test ${_sim_dir}/sim_extremes_test.cpp)
ferox_sim_test(world_level_file_test ${_sim_dir}/level_file_test.cpp)
