// When this program was built, as date! text ("12-Dec-2026/05:33:34").
#pragma once

namespace tev {

// The compile time of build_date.cpp, which stands for the build's.
const char* build_date_text();

}  // namespace tev
