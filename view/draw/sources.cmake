# The draw dialect (portable): the interpreter, the renderer interface, the
# renderers' geometry, the portable draw context and the recording renderer the host tests it with.
target_sources(tevcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/draw_dialect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_routines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_renderer.cpp)
