// The build's date: a unit of its own, so that the time macros make no other unit uncacheable.
#include "startup/build_date.h"
#include <cstdio>
#include <cstdlib>

namespace tev {

const char* build_date_text() {
    static char text[40];
    if (!text[0]) {
        const char* date = __DATE__;  // "Mmm dd yyyy"
        std::snprintf(text, sizeof text, "%d-%.3s-%s/%s", std::atoi(date + 4), date, date + 7, __TIME__);
    }
    return text;
}

}  // namespace tev
