// File and folder dialogs: their rules over plain data (see dialog_rules.h).
#include "gui-windows/dialog_rules.h"
#include "view/text_description.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ filters

std::u16string filter_list_text(const std::vector<std::pair<std::u32string, std::u32string>>& filters) {
    std::u16string out;
    if (filters.empty()) return out;
    for (const auto& [description, patterns] : filters) {
        out += view::utf16_units(description, false);
        out.push_back(u'\0');
        out += view::utf16_units(patterns, false);
        out.push_back(u'\0');
    }
    out.push_back(u'\0');
    return out;
}

// ------------------------------------------------------------------ the initial name

namespace {

// The folder part of a path ending before `cut` (a backslash) is a root
// when nothing but a drive or nothing at all precedes the separator.
bool root_before(const std::u16string& path, size_t cut) {
    return cut == 0 || (cut == 2 && path[1] == u':');
}

}  // namespace

InitialName split_initial_name(const std::u16string& path) {
    size_t cut = path.rfind(u'\\');
    if (cut == std::u16string::npos) return {std::u16string(), path};
    size_t folder_end = root_before(path, cut) ? cut + 1 : cut;
    return {path.substr(0, folder_end), path.substr(cut + 1)};
}

// ------------------------------------------------------------------ answers

std::vector<std::u16string> selected_paths(const char16_t* buffer, size_t capacity, bool multi) {
    std::vector<std::u16string> paths;
    size_t at = 0;
    auto next_text = [&] {
        size_t start = at;
        while (at < capacity && buffer[at]) ++at;
        std::u16string text(buffer + start, at - start);
        if (at < capacity) ++at;  // the NUL
        return text;
    };
    std::u16string first = next_text();
    if (first.empty()) return paths;
    if (!multi || at >= capacity || buffer[at] == u'\0') {
        paths.push_back(first);
        return paths;
    }
    bool has_separator = first.back() == u'\\';
    while (at < capacity && buffer[at]) {
        std::u16string name = next_text();
        paths.push_back(has_separator ? first + name : first + u'\\' + name);
    }
    return paths;
}

// ------------------------------------------------------------------ the owner

uint64_t dialog_owner(const OwnerFacts& facts) {
    if (facts.foreground && facts.foreground_process == facts.own_process) return facts.foreground;
    return facts.active;
}

}  // namespace tev::gui_windows
