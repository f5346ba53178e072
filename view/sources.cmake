# The portable view layer (view/), its headless back end (view/headless/) and
# whatever else lives under view/ (the draw dialect in view/draw/ joins by
# itself): one object library that the core takes in. Back ends of a platform
# (gui-windows/) are added by their own lists.
file(GLOB_RECURSE TEV_VIEW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/view/*.cpp)
add_library(tevview OBJECT ${TEV_VIEW_SOURCES})
add_dependencies(tevview tev_generated)
target_include_directories(tevview PUBLIC ${CMAKE_SOURCE_DIR} ${TEV_GEN})
