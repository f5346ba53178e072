// rtd-compile*: rtd-layout's one-pass compiler for the rich-text sources most
// scripts write; every other source is left to the dialect's rules.
#pragma once
#include <cstdint>
#include "interpreter/natives.h"

namespace tev::view {

// rtd-compile* spec plain other: [text runs] as the rules would compile
// `spec`, or none when the source needs the rules (see rtd_compile.cpp).
void rtd_compile_star(NativeCall& c, int32_t);

}  // namespace tev::view
