// The dialogs' arguments as plain requests for the back ends (view/backend.h:
// FontRequest, FileRequest, DirRequest) and their plain answers as the values
// a script gets, by one rule for every back end.
#pragma once
#include <string>
#include <vector>
#include "datatypes/file.h"
#include "runtime/cell.h"
#include "view/backend.h"

namespace tev::view {

// `request-file`'s title, name, filter block and flags. A title that is no
// string! is the dialog's own; a name that is no file! or string! is none.
// A filter block holds pairs of description and pattern(s), each a string!
// or file! from the block's index: anything else raises invalid-arg with
// that value, and an odd count (a description without its pattern) raises
// invalid-arg with the block; a filter that is no block is the standard list.
// May allocate; the cells are rooted.
FileRequest file_request_of(const Cell* title, const Cell* name, const Cell* filter, bool save, bool multi);
// `request-dir`'s title, starting folder and keep flag (its filter and
// multi flag are not used).
DirRequest dir_request_of(const Cell* title, const Cell* dir, bool keep);
// `request-font`'s selected font (an object!, else none given) and mono flag.
FontRequest font_request_of(const Cell* selected, bool mono);

// All files, Tev scripts and text files: only types a Tev user has, so no
// entry lengthens the list with a suffix that matches none of their files.
const std::vector<std::pair<std::u32string, std::u32string>>& standard_filters();

// The `style` path of a file! or string! name (`to-local-file`), in code
// points; empty for any other value. A string! already in that form stays
// as it is. May allocate; `name` need not be rooted.
std::u32string system_path_of(const Cell* name, PathStyle style);

// The answers. Paths are the platform's own; they become the language's
// file! values by `to-tev-file`: the first in *out, or with `as_block` a
// block of them all; none for no path. A folder's file! ends with a slash.
// The first raises the limit error naming the file selection for too_long.
void files_of_answer(FileAnswer answer, const std::vector<std::u32string>& paths, bool as_block, Cell* out);
void folder_of_answer(const std::u32string& path, Cell* out);
// The chosen `name`, `size` and `style` (bold, italic, a block of both, or
// none) written into `font` (rooted), whose fields are found by position.
void apply_font_choice(const Cell* font, const FontChoice& choice);

}  // namespace tev::view
