# Images, drawing, palettes, colour tables, PCX pictures, sprites, the
# bitmap font and sprite morphing.
foreach(t dirty draw palette quant sprite font pcx)
  ferox_add_test(media_images_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_${t}_test.cpp LIBS ferox_media)
endforeach()

# A picture the game writes, read back by Pillow.
add_executable(images_pcx_writer ${CMAKE_CURRENT_LIST_DIR}/images_pcx_writer.cpp)
target_link_libraries(images_pcx_writer PRIVATE ferox_media)
add_test(NAME media_images_pcx_pillow
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/images_pcx_pillow.py
          $<TARGET_FILE:images_pcx_writer> ${CMAKE_CURRENT_BINARY_DIR}/pcx_pillow)
set_tests_properties(media_images_pcx_pillow PROPERTIES TIMEOUT 120)
