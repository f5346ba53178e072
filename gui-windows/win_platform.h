// The Windows platform: the Backend table (view/backend.h) assembled from the
// back end's services and parts. Start-up selects it unless TEV_VIEW=headless.
#pragma once
#include "view/backend.h"

namespace tev::gui_windows {

const view::Backend* windows_backend_table();

}  // namespace tev::gui_windows
