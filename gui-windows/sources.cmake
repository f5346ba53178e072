# The Windows back end (gui-windows/): its portable units (no system header:
# key tables, coordinates, placement, packing, slots, paragraph styles, edit
# positions) build everywhere so the host tests check them; the win_*.cpp
# units, which talk to Windows, only in the Windows build.
file(GLOB TEV_GUI_WINDOWS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gui-windows/*.cpp)
if(NOT WIN32)
  list(FILTER TEV_GUI_WINDOWS_SOURCES EXCLUDE REGEX "/win_[^/]*\\.cpp$")
endif()
add_library(tevguiwin OBJECT ${TEV_GUI_WINDOWS_SOURCES})
add_dependencies(tevguiwin tev_generated)
target_include_directories(tevguiwin PUBLIC ${CMAKE_SOURCE_DIR} ${TEV_GEN})
