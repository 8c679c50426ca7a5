# File streams, archives, the random table, key names and vectors.
ferox_add_test(media_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp LIBS ferox_media)
ferox_add_test(media_lockstep_random_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lockstep_random_test.cpp LIBS ferox_media)
ferox_add_test(media_files_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_stream_test.cpp LIBS ferox_media)
ferox_add_test(media_files_archive_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_archive_test.cpp LIBS ferox_media)
ferox_add_test(media_files_mat_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_mat_test.cpp LIBS ferox_media)
