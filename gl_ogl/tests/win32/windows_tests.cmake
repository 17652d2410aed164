# The plug-in's programs run under Wine (included by cmake/windows.cmake with its test
# programs): the graphics side of the host, loading tess_ogl.dll by name, and the same
# program as the game's executable, which imports tessaral.dll and loads the library the
# extension names.
set(TESS_GL_WIN32 ${TESS_SRC}/gl_ogl/tests/win32)
set(TESS_GL_STANDIN_INCLUDES ${TESS_SRC}/gl_ogl ${TESS_SRC}/gl_ogl/tests ${TESS_SRC}/gl_ogl/platform/win32_gl
    ${TESS_SRC}/VKRUtil/include ${TESS_SRC}/common/include)

add_executable(gl_host_standin ${TESS_GL_WIN32}/gl_host_standin.cpp)
target_include_directories(gl_host_standin PRIVATE ${TESS_GL_STANDIN_INCLUDES})
target_link_libraries(gl_host_standin PRIVATE gdi32 user32)
target_link_options(gl_host_standin PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
add_dependencies(gl_host_standin tess_ogl)

add_executable(gl_game_standin ${TESS_GL_WIN32}/gl_host_standin.cpp)
target_compile_definitions(gl_game_standin PRIVATE TESS_GAME_IMAGE)
target_include_directories(gl_game_standin PRIVATE ${TESS_GL_STANDIN_INCLUDES})
add_dependencies(gl_game_standin tessaral_imports tessaral tess_ogl)
target_link_libraries(gl_game_standin PRIVATE ${CMAKE_BINARY_DIR}/libtessaral_imports.a gdi32 user32)
target_link_options(gl_game_standin PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})

set_target_properties(gl_host_standin gl_game_standin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine-gl)

# The Linux build's screenshots of the same frames: its gl_frame_reference_shots test, run
# before these when scripts/test builds this tree inside the Linux one; scripts/test-windows
# makes them itself otherwise and names the folder.
set(TESS_GL_REFERENCE_SHOTS ${CMAKE_BINARY_DIR}/../gl-frame-shots CACHE PATH
    "Folder of the Linux build's frame-script screenshots")
set(TESS_GL_REFERENCE_FILES)
foreach(n 1_primitives 2_images 3_bitmaps 4_polygons 5_lights 6_starbox 7_effects 8_images_zoomed 9_bitmaps_zoomed
          10_images_unscaled 11_bitmaps_unscaled)
  list(APPEND TESS_GL_REFERENCE_FILES ${TESS_GL_REFERENCE_SHOTS}/shot_${n}.bmp)
endforeach()
# Its softpipe shots of the textured 2D stages.
set(TESS_GL_SOFTPIPE_FILES)
foreach(n 2_images 3_bitmaps 10_images_unscaled)
  list(APPEND TESS_GL_SOFTPIPE_FILES ${TESS_GL_REFERENCE_SHOTS}/softpipe/softpipe_shot_${n}.bmp)
endforeach()

tess_add_wine_test(wine_gl_frames COMMAND gl_host_standin ARGS frames
                   FILES $<TARGET_FILE:tess_ogl> ${TESS_GL_REFERENCE_FILES} DISPLAY TIMEOUT 400)
# The textured 2D stages, whose quads fault in llvmpipe under Wine on qemu: under softpipe.
tess_add_wine_test(wine_gl_textured COMMAND gl_host_standin ARGS textured
                   FILES $<TARGET_FILE:tess_ogl> ${TESS_GL_SOFTPIPE_FILES} DISPLAY TIMEOUT 400)
set_tests_properties(wine_gl_textured PROPERTIES ENVIRONMENT GALLIUM_DRIVER=softpipe)
tess_add_wine_test(wine_gl_messagebox COMMAND gl_host_standin ARGS messagebox FILES $<TARGET_FILE:tess_ogl> DISPLAY)
tess_add_wine_test(wine_gl_fullscreen COMMAND gl_host_standin ARGS fullscreen FILES $<TARGET_FILE:tess_ogl>
                   DESKTOP 1024x768)
tess_add_wine_test(wine_gl_game COMMAND gl_game_standin ARGS frames
                   FILES $<TARGET_FILE:tessaral> $<TARGET_FILE:tess_ogl> ${TESS_SRC}/hostsim/tests/wine/ts_options.cfg
                         ${TESS_GL_REFERENCE_FILES}
                   DISPLAY TIMEOUT 400)

# The GL calls of the pixel writes at a fractional zoom without the plug-in: what Mesa's
# i386 build does on the zoomed pixels' edges (an expected failure while it lasts).
add_executable(bare_wgl_zoom ${TESS_GL_WIN32}/bare_wgl_zoom.cpp)
target_link_libraries(bare_wgl_zoom PRIVATE opengl32 gdi32 user32)
target_link_options(bare_wgl_zoom PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
set_target_properties(bare_wgl_zoom PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine-gl)
tess_add_wine_test(wine_bare_wgl_zoom COMMAND bare_wgl_zoom DISPLAY)
