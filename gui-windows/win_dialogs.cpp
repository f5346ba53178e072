// The font dialog, the file dialogs and the folder browser (see win_dialogs.h).
//
// Every record a dialog is given (its structure, name buffer, filter list,
// folder, title) belongs to the call: a timer's actor may open another
// dialog from inside this one's modal loop, and the two share nothing but
// the folder kept by `keep`, which is held as a path and copied into each call.
#include "gui-windows/win_dialogs.h"
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>
#include <algorithm>
#include <string>
#include <vector>
#include "gui-windows/dialog_rules.h"
#include "gui-windows/edit_text.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_window_words.h"
#include "view/text_description.h"

namespace tev::gui_windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the dialogs' texts are UTF-16");

namespace {

// Enough for some hundreds of names of a multi-selection.
constexpr uint32_t DEFAULT_FILE_BUFFER_UNITS = 32768;
uint32_t file_buffer_units = DEFAULT_FILE_BUFFER_UNITS;
// The folder the last `keep` call chose, as a path; empty for none.
std::u16string kept_folder;
FolderItemCalls folder_item_calls;

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
std::u16string units_of(const std::u32string& text) { return view::utf16_units(text, false); }
// What the system gives back: lone surrogates kept, so a file name round-trips.
std::u32string code_points_of(std::u16string_view units) {
    return utf16_code_points(units, LoneSurrogate::keep, false);
}

// An entry of a dialog library, loaded when first asked for: linked, the
// libraries would come into every process, windows or not.
template <typename Fn> Fn dialog_entry(const wchar_t* module, const char* name) {
    HMODULE m = GetModuleHandleW(module);
    if (!m) m = LoadLibraryW(module);
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

HWND owner_window() {
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    OwnerFacts facts;
    facts.foreground = uint64_t(uintptr_t(foreground));
    facts.foreground_process = process;
    facts.own_process = GetCurrentProcessId();
    facts.active = uint64_t(uintptr_t(GetActiveWindow()));
    return reinterpret_cast<HWND>(uintptr_t(dialog_owner(facts)));
}

// ------------------------------------------------------------------ the folder browser's callback

struct BrowseStart {
    std::u16string folder;  // selected when the browser opens; empty for none
    bool selection_made = false;
};

// The first selection change after start-up may come from the browser's
// own tree filling in: the selection is made once more after it. Start-up
// ends when the dialog's queue first runs empty (a timer of 0 ms fires only
// then); a change after that is the user's own and stays.
constexpr UINT_PTR START_TIMER = 0x7E1;
const wchar_t START_PROPERTY[] = L"TevBrowseStart";

void CALLBACK start_ended(HWND dialog, UINT, UINT_PTR id, DWORD) {
    KillTimer(dialog, id);
    if (auto* start = static_cast<BrowseStart*>(RemovePropW(dialog, START_PROPERTY))) start->selection_made = false;
}

int CALLBACK browse_callback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    auto* start = reinterpret_cast<BrowseStart*>(data);
    if (!start || start->folder.empty()) return 0;
    if (message == BFFM_INITIALIZED) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(wide(start->folder)));
        start->selection_made = true;
        SetPropW(dialog, START_PROPERTY, start);
        SetTimer(dialog, START_TIMER, 0, start_ended);
    } else if (message == BFFM_SELCHANGED && start->selection_made) {
        start->selection_made = false;
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(wide(start->folder)));
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ entries

uint32_t set_file_buffer_units(uint32_t units) {
    uint32_t old = file_buffer_units;
    file_buffer_units = units ? units : DEFAULT_FILE_BUFFER_UNITS;
    return old;
}

void forget_kept_folder() { kept_folder.clear(); }

FolderItemCalls set_folder_item_calls(FolderItemCalls calls) {
    FolderItemCalls old = folder_item_calls;
    folder_item_calls = calls;
    return old;
}

bool native_request_font(const view::FontRequest& request, view::FontChoice* out) {
    LOGFONTW lf{};
    HFONT selected = request.selected.given && request.selected.kept.font
                         ? handle_of<HFONT>(request.selected.kept.font)
                         : nullptr;
    if (!selected || !GetObjectW(selected, sizeof lf, &lf)) {
        lf = LOGFONTW{};
        lf.lfHeight = -(backend_facts().dpi * 11) / 72;
        lf.lfCharSet = DEFAULT_CHARSET;
        wcscpy(lf.lfFaceName, L"Courier New");
    }
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_window();
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS;
    if (request.mono) cf.Flags |= CF_FIXEDPITCHONLY;
    using ChooseFn = BOOL(WINAPI*)(CHOOSEFONTW*);
    auto choose = dialog_entry<ChooseFn>(L"comdlg32.dll", "ChooseFontW");
    if (!choose || !choose(&cf)) return false;
    std::u16string_view face(reinterpret_cast<const char16_t*>(lf.lfFaceName),
                             wcsnlen(lf.lfFaceName, LF_FACESIZE));
    out->name = utf16_code_points(face, LoneSurrogate::replace, false);
    out->size = cf.iPointSize / 10;
    out->bold = lf.lfWeight == 700;
    out->italic = lf.lfItalic != 0;
    return true;
}

view::FileAnswer native_request_file(const view::FileRequest& request, std::vector<std::u32string>* paths) {
    window_hooks.release_pending_capture();
    std::u16string filters = filter_list_text(request.filters);
    InitialName initial = split_initial_name(units_of(request.name));
    std::u16string caption = units_of(request.title);
    bool multi = request.multi;
    // The buffer holds the initial name whatever its length; the dialog is
    // told the units it really has.
    size_t units = std::max<size_t>(file_buffer_units, initial.name.size() + 1);
    std::vector<char16_t> buffer(units, u'\0');
    std::copy(initial.name.begin(), initial.name.end(), buffer.begin());

    using DialogFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    using ErrorFn = DWORD(WINAPI*)();
    auto open = dialog_entry<DialogFn>(L"comdlg32.dll", request.save ? "GetSaveFileNameW" : "GetOpenFileNameW");
    auto error = dialog_entry<ErrorFn>(L"comdlg32.dll", "CommDlgExtendedError");
    if (!open) return view::FileAnswer::cancelled;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_window();
    ofn.lpstrFilter = filters.empty() ? nullptr : wide(filters);
    ofn.lpstrFile = reinterpret_cast<wchar_t*>(buffer.data());
    ofn.nMaxFile = DWORD(units);
    ofn.lpstrInitialDir = initial.folder.empty() ? nullptr : wide(initial.folder);
    ofn.lpstrTitle = caption.empty() ? nullptr : wide(caption);
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR | (multi ? OFN_ALLOWMULTISELECT : 0);
    if (!open(&ofn)) {
        // Names that did not fit are not a cancel.
        bool too_long = error && error() == FNERR_BUFFERTOOSMALL;
        return too_long ? view::FileAnswer::too_long : view::FileAnswer::cancelled;
    }
    for (const std::u16string& p : selected_paths(buffer.data(), buffer.size(), multi))
        paths->push_back(code_points_of(p));
    return paths->empty() ? view::FileAnswer::cancelled : view::FileAnswer::chosen;
}

bool native_request_dir(const view::DirRequest& request, std::u32string* folder) {
    window_hooks.release_pending_capture();
    using BrowseFn = PIDLIST_ABSOLUTE(WINAPI*)(BROWSEINFOW*);
    using PathFn = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, wchar_t*);
    auto browse = dialog_entry<BrowseFn>(L"shell32.dll", "SHBrowseForFolderW");
    auto path_of = dialog_entry<PathFn>(L"shell32.dll", "SHGetPathFromIDListW");
    if (!browse || !path_of) return false;
    BrowseStart start;
    if (request.keep && !kept_folder.empty()) start.folder = kept_folder;
    else start.folder = units_of(request.folder);
    std::u16string caption = units_of(request.title);
    BROWSEINFOW bi{};
    bi.hwndOwner = owner_window();
    bi.lpszTitle = caption.empty() ? nullptr : wide(caption);
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    bi.lpfn = browse_callback;
    bi.lParam = LPARAM(&start);
    PIDLIST_ABSOLUTE chosen = browse(&bi);
    if (!chosen) return false;
    char16_t buffer[MAX_PATH + 1] = {};
    // No file-system path (a virtual folder, or a path longer than the
    // buffer): nothing was chosen that a file! can name, and the item list
    // is freed all the same.
    bool has_path = (folder_item_calls.path_of ? folder_item_calls.path_of(chosen, buffer)
                                               : path_of(chosen, reinterpret_cast<wchar_t*>(buffer))) &&
                    buffer[0];
    if (folder_item_calls.free_item) folder_item_calls.free_item(chosen);
    else CoTaskMemFree(chosen);
    if (!has_path) return false;
    std::u16string path(buffer);
    if (request.keep) kept_folder = path;
    *folder = code_points_of(path);
    return true;
}

}  // namespace tev::gui_windows
