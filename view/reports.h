// The view layer's side of the facts a back end reports (view/backend.h):
// the scope that holds them while an entry of the back end runs.
#pragma once
#include <cstddef>

namespace tev::view {

// Facts reported from here on are held; write() puts them into their faces
// (the entry returned), and the end of the scope drops what was not written
// (the entry raised). Scopes nest: each writes or drops only its own facts.
class ReportsHeld {
public:
    ReportsHeld();
    ~ReportsHeld();
    ReportsHeld(const ReportsHeld&) = delete;
    ReportsHeld& operator=(const ReportsHeld&) = delete;
    void write();

private:
    size_t from_;
};

}  // namespace tev::view
