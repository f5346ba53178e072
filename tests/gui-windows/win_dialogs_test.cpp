// The file dialogs, the folder browser and camera faces on the real system
// (Windows build, under Wine with a virtual X server). A CBT hook answers
// each dialog this thread opens with a scripted step (fill the name, select
// a folder, press OK or Cancel), read back what the dialog showed, and a
// watchdog cancels any dialog still open after 5 s, so that no test waits
// for a person. No video device exists under Wine: the camera runs its
// no-device path here.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <functional>
#include <string>
#include <vector>
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_camera.h"
#include "gui-windows/win_dialogs.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/win_native_views.h"
#include "gui-windows/window_slots.h"
#include "runtime/console_output.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/value_stack.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

std::string eval_mold(const std::string& source) { return wintest::eval_mold(source.c_str()); }

std::wstring text_of(HWND w) {
    wchar_t buf[1024] = {};
    if (w) GetWindowTextW(w, buf, 1024);
    return buf;
}

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? char(c) : '?';
    return s;
}

// ------------------------------------------------------------------ the answering hook

// What a step sees of the dialog it answers.
struct Seen {
    std::wstring title, name, folder;
    HWND owner = nullptr;
    bool owner_enabled = true;
    int filter_items = -1;
    std::wstring first_filter;
};

// Control ids of the system's file dialog (the explorer style).
constexpr int NAME_COMBO = 0x47C, NAME_EDIT = 0x480, TYPE_COMBO = 0x470;

HWND name_control(HWND dialog) {
    HWND c = GetDlgItem(dialog, NAME_COMBO);
    return c ? c : GetDlgItem(dialog, NAME_EDIT);
}

Seen look_at(HWND dialog) {
    Seen s;
    s.title = text_of(dialog);
    s.name = text_of(name_control(dialog));
    wchar_t folder[MAX_PATH + 1] = {};
    if (SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(folder)) > 0) s.folder = folder;
    s.owner = GetWindow(dialog, GW_OWNER);
    s.owner_enabled = s.owner ? IsWindowEnabled(s.owner) != FALSE : true;
    if (HWND types = GetDlgItem(dialog, TYPE_COMBO)) {
        s.filter_items = int(SendMessageW(types, CB_GETCOUNT, 0, 0));
        wchar_t first[256] = {};
        if (s.filter_items > 0) SendMessageW(types, CB_GETLBTEXT, 0, LPARAM(first));
        s.first_filter = first;
    }
    return s;
}

void press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id))); }

// Steps, one for each dialog in the order they open; a dialog without a
// step is cancelled.
using Step = std::function<void(HWND dialog)>;

class Answerer {
public:
    explicit Answerer(std::vector<Step> steps) {
        steps_ = std::move(steps);
        opened_ = 0;
        cancelled_by_watchdog_ = 0;
        hook_ = SetWindowsHookExW(WH_CBT, cbt, nullptr, GetCurrentThreadId());
        watchdog_ = SetTimer(nullptr, 0, 500, watchdog);
    }
    ~Answerer() {
        UnhookWindowsHookEx(hook_);
        KillTimer(nullptr, watchdog_);
        open_.clear();
    }
    static int opened() { return opened_; }
    static int cancelled_by_watchdog() { return cancelled_by_watchdog_; }

private:
    static bool is_dialog(HWND w) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        return std::wstring(cls) == L"#32770" && !(GetWindowLongW(w, GWL_STYLE) & WS_CHILD);
    }
    static LRESULT CALLBACK cbt(int code, WPARAM wp, LPARAM lp) {
        if (code == HCBT_ACTIVATE) {
            HWND w = reinterpret_cast<HWND>(wp);
            bool known = false;
            for (auto& o : open_) known |= o.first == w;
            if (is_dialog(w) && !known) {
                open_.push_back({w, GetTickCount()});
                SetTimer(w, UINT_PTR(opened_ + 1), 400, act);
                ++opened_;
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    // The dialog's step runs once its window is filled in.
    static void CALLBACK act(HWND w, UINT, UINT_PTR id, DWORD) {
        KillTimer(w, id);
        size_t index = size_t(id - 1);
        if (index < steps_.size() && steps_[index]) steps_[index](w);
        else press(w, IDCANCEL);
    }
    static void CALLBACK watchdog(HWND, UINT, UINT_PTR, DWORD) {
        DWORD now = GetTickCount();
        for (auto& o : open_) {
            if (IsWindow(o.first) && now - o.second > 5000) {
                ++cancelled_by_watchdog_;
                o.second = now;
                PostMessageW(o.first, WM_COMMAND, IDCANCEL, 0);
            }
        }
    }
    static inline std::vector<Step> steps_;
    static inline std::vector<std::pair<HWND, DWORD>> open_;
    static inline int opened_ = 0, cancelled_by_watchdog_ = 0;
    HHOOK hook_;
    UINT_PTR watchdog_;
};

// A step that looks, optionally types a name, and presses OK (or Cancel).
Step answer(Seen* seen, const wchar_t* name = nullptr, int button = IDOK) {
    return [=](HWND dialog) {
        if (seen) *seen = look_at(dialog);
        if (name) SetWindowTextW(name_control(dialog), name);
        press(dialog, button);
    };
}

// A named callback: a lambda has the default calling convention, which is
// not the enumeration's on 32-bit Windows.
BOOL CALLBACK find_tree_view(HWND w, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (std::wstring(cls) != WC_TREEVIEWW) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

// The text of the folder tree's selected item ("" when there is none).
std::wstring browser_selection(HWND dialog) {
    HWND tree = nullptr;
    EnumChildWindows(dialog, find_tree_view, LPARAM(&tree));
    auto item = tree ? HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
    if (!item) return L"";
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&tv));
    return std::wstring(text, wcsnlen(text, MAX_PATH));
}

// A folder browser step: selects `path` (none: leaves the selection) and
// presses OK. Under Wine the browser's tree may still change its selection
// on its own after it opened (while it fills in, late on a loaded machine),
// which would undo a selection made too early: the step selects again until
// the tree has shown the folder for 100 ms, then presses OK at once, with
// nothing dispatched in between.
Step choose_folder(const wchar_t* path) {
    return [=](HWND dialog) {
        if (path) {
            std::wstring want = path;
            while (want.size() > 3 && want.back() == L'\\') want.pop_back();
            want = want.substr(want.find_last_of(L'\\') + 1);
            // A drive's item is named by the system ("Local Disk (C:)"): selected once.
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(path));
            for (int tries = 0, held = 0; !want.empty() && tries < 50 && held < 2; ++tries) {
                if (browser_selection(dialog) != want) {
                    held = 0;
                    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(path));
                } else {
                    ++held;
                }
                pump(50);
            }
        }
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
    };
}

// A folder of files under the temporary folder, removed at the end.
class Files {
public:
    explicit Files(std::vector<std::wstring> names) : names_(std::move(names)) {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        dir_ = std::wstring(tmp) + L"tev-dialogs-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        for (const std::wstring& n : names_) {
            HANDLE h = CreateFileW((dir_ + L"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    ~Files() {
        for (const std::wstring& n : names_) DeleteFileW((dir_ + L"\\" + n).c_str());
        RemoveDirectoryW(dir_.c_str());
    }
    const std::wstring& dir() const { return dir_; }
    // The folder as a Tev file! expression, bound to `dir*`.
    void bind(const char* word = "dir*") const {
        StackScope scope;
        Cell* s = stack_push();
        string_make(s, uint32_t(dir_.size()));
        for (wchar_t c : dir_) string_append_codepoint(s, c);
        Cell w = word_from_cstring("dir-text*");
        word_set_value(&w, s);
        test_eval((std::string(word) + ": to-tev-file dir-text*").c_str());
    }

private:
    std::vector<std::wstring> names_;
    std::wstring dir_;
};

class WinDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        forget_kept_folder();
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(50);
    }
};

// ------------------------------------------------------------------ files

TEST_F(WinDialogs, OpenDialogStartsInTheNamesFolderWithTheNamePreselected) {
    Files files({L"a.txt"});
    files.bind();
    struct Row {
        const char* call;      // Tev, with dir* the folder
        bool in_folder;        // the dialog showed dir* (else not checked)
        std::wstring name;     // the name it preselected
        int button;
        const char* expected;  // Tev expression of the answer
    };
    const Row rows[] = {
        {"request-file/file rejoin [dir* %/a.txt]", true, L"a.txt", IDOK, "rejoin [dir* %/a.txt]"},
        {"request-file/file rejoin [dir-text* {\\a.txt}]", true, L"a.txt", IDOK, "rejoin [dir* %/a.txt]"},
        {"request-file/file %b.txt", false, L"b.txt", IDCANCEL, "none"},
        {"request-file/file rejoin [dir* %/]", true, L"", IDCANCEL, "none"},
    };
    for (const Row& row : rows) {
        Seen seen;
        Answerer a({answer(&seen, nullptr, row.button)});
        std::string got = eval_mold(row.call);
        EXPECT_EQ(Answerer::opened(), 1) << row.call;
        if (row.in_folder) {
            // The folder may come back with or without its trailing separator.
            std::wstring f = seen.folder;
            if (!f.empty() && f.back() == L'\\') f.pop_back();
            EXPECT_EQ(f, files.dir()) << row.call;
        }
        EXPECT_EQ(seen.name, row.name) << row.call;
        EXPECT_EQ(got, eval_mold(row.expected)) << row.call;
    }
}

TEST_F(WinDialogs, MultiSelectionsGiveABlockOfFilesInOneFolder) {
    Files files({L"a.txt", L"b.txt", L"c.txt"});
    files.bind();
    struct Row {
        const wchar_t* typed;
        bool multi;
        std::vector<const char*> names;  // empty: none
    };
    const Row rows[] = {
        {L"b.txt", false, {"b.txt"}},
        {L"b.txt", true, {"b.txt"}},
        {L"\"a.txt\" \"b.txt\" \"c.txt\"", true, {"a.txt", "b.txt", "c.txt"}},
    };
    for (const Row& row : rows) {
        Answerer a({answer(nullptr, row.typed)});
        std::string call = std::string("request-file") + (row.multi ? "/multi" : "") + "/file rejoin [dir* %/]";
        StackScope scope;
        Cell* r = test_eval(call.c_str());
        test_eval("got*: none");
        Cell w = word_from_cstring("got*");
        word_set_value(&w, r);
        std::string expected;
        for (const char* n : row.names)
            expected += (expected.empty() ? "" : " ") + eval_mold("rejoin [dir* %/" + std::string(n) + "]");
        if (row.multi) expected = "[" + expected + "]";
        EXPECT_EQ(eval_mold("got*"), expected) << narrow(row.typed);
    }
}

TEST_F(WinDialogs, CancelGivesNoneAndSaveOpensTheSaveDialog) {
    Seen seen;
    {
        Answerer a({answer(&seen, nullptr, IDCANCEL)});
        EXPECT_EQ(eval_mold("request-file"), "none");
    }
    std::wstring open_title = seen.title;
    {
        Answerer a({answer(&seen, nullptr, IDCANCEL)});
        EXPECT_EQ(eval_mold("request-file/save"), "none");
    }
    EXPECT_NE(seen.title, open_title);
    EXPECT_NE(seen.title.find(L"Save"), std::wstring::npos) << narrow(seen.title);
    {
        Answerer a({answer(&seen, nullptr, IDCANCEL)});
        EXPECT_EQ(eval_mold("request-file/title \"Pick one\""), "none");
    }
    EXPECT_EQ(seen.title, L"Pick one");
}

TEST_F(WinDialogs, FilterBlocksReachTheTypeList) {
    struct Row {
        const char* call;
        int items;
        const wchar_t* first;
    };
    const Row rows[] = {
        {"request-file", 3, L"All files"},
        {"request-file/filter [\"Pictures\" \"*.png;*.jpg\"]", 1, L"Pictures"},
        {"request-file/filter [\"A\" %*.a \"B\" \"*.b\"]", 2, L"A"},
        {"request-file/filter []", 0, L""},
    };
    for (const Row& row : rows) {
        Seen seen;
        Answerer a({answer(&seen, nullptr, IDCANCEL)});
        EXPECT_EQ(eval_mold(row.call), "none") << row.call;
        EXPECT_EQ(seen.filter_items, row.items) << row.call;
        EXPECT_EQ(seen.first_filter, row.first) << row.call;
    }
}

TEST_F(WinDialogs, BadFilterBlocksRaiseBeforeAnyDialogOpens) {
    Answerer a({});
    for (const char* call : {"request-file/filter [\"Text\" 1]", "request-file/filter [\"Text\"]",
                             "request-file/filter [\"A\" \"*.a\" \"B\"]"}) {
        EXPECT_EQ(test_error(call), err::script::invalid_arg.code) << call;
    }
    EXPECT_EQ(Answerer::opened(), 0);
}

// Windows only: Wine's dialog writes a multi-selection whatever the
// buffer's size and never reports it too small.
TEST_F(WinDialogs, ASelectionTooLongForTheBufferIsAnErrorNotACancel) {
    if (wintest::under_wine()) GTEST_SKIP() << "Wine never reports a buffer too small";
    Files files({L"aaaaaaaa.txt", L"bbbbbbbb.txt", L"cccccccc.txt"});
    files.bind();
    uint32_t saved = set_file_buffer_units(uint32_t(files.dir().size() + 12));
    Answerer a({answer(nullptr, L"\"aaaaaaaa.txt\" \"bbbbbbbb.txt\" \"cccccccc.txt\"")});
    uint32_t code = test_error("request-file/multi/file rejoin [dir* %/]");
    set_file_buffer_units(saved);
    EXPECT_EQ(code, err::internal::limit_hit.code);
    EXPECT_EQ(Answerer::opened(), 1);
}

TEST_F(WinDialogs, TheOwnerIsOurForegroundWindowAndIsDisabledMeanwhile) {
    test_eval("dlg-win*: make face! [type: 'window text: \"owner\" offset: 40x40 size: 200x100]");
    test_eval("view/no-wait dlg-win*");
    pump(100);
    HWND ours = hwnd_of("dlg-win*");
    ASSERT_NE(ours, nullptr);
    SetForegroundWindow(ours);
    SetActiveWindow(ours);
    pump(50);
    Seen seen;
    Answerer a({answer(&seen, nullptr, IDCANCEL)});
    EXPECT_EQ(eval_mold("request-file"), "none");
    EXPECT_EQ(seen.owner, ours);
    EXPECT_FALSE(seen.owner_enabled);
    EXPECT_TRUE(IsWindowEnabled(ours));
}

// A timer's actor may open a dialog from inside another dialog's modal
// loop: each call keeps its own records.
TEST_F(WinDialogs, ADialogOpenedInsideAnotherKeepsItsOwnRecords) {
    Files files({L"outer.txt", L"inner.txt"});
    files.bind();
    std::string inner_result;
    Step outer = [&](HWND dialog) {
        try {
            inner_result = eval_mold("request-file/file/filter rejoin [dir* %/inner.txt] [\"Inner\" \"*.txt\"]");
        } catch (...) {
            inner_result = "error " + std::to_string(last_error_code());
        }
        SetWindowTextW(name_control(dialog), L"outer.txt");
        press(dialog, IDOK);
    };
    Answerer a({outer, answer(nullptr)});
    std::string outer_result = eval_mold("request-file/file rejoin [dir* %/]");
    EXPECT_EQ(Answerer::opened(), 2);
    EXPECT_EQ(inner_result, eval_mold("rejoin [dir* %/inner.txt]"));
    EXPECT_EQ(outer_result, eval_mold("rejoin [dir* %/outer.txt]"));
}

// ------------------------------------------------------------------ folders

TEST_F(WinDialogs, FolderAnswersEndWithOneSlash) {
    Files files({});
    files.bind();
    struct Row {
        const char* call;
        const wchar_t* select;  // nullptr: OK on the initial selection
        const char* expected;   // Tev expression of the answer
    };
    const Row rows[] = {
        {"request-dir/dir dir*", nullptr, "rejoin [dir* %/]"},
        {"request-dir", L"C:\\", "%/C/"},
        {"request-dir", files.dir().c_str(), "rejoin [dir* %/]"},
    };
    for (const Row& row : rows) {
        Answerer a({choose_folder(row.select)});
        std::string got = eval_mold(row.call);
        EXPECT_EQ(Answerer::opened(), 1) << row.call;
        EXPECT_EQ(got, eval_mold(row.expected)) << row.call;
    }
    Answerer a({answer(nullptr, nullptr, IDCANCEL)});
    EXPECT_EQ(eval_mold("request-dir/dir dir*"), "none");
}

TEST_F(WinDialogs, KeepStartsTheNextBrowserOnTheFolderChosenLast) {
    Files files({});
    files.bind();
    {
        Answerer a({choose_folder(files.dir().c_str())});
        EXPECT_EQ(eval_mold("request-dir/keep"), eval_mold("rejoin [dir* %/]"));
    }
    {
        Answerer a({choose_folder(nullptr)});
        EXPECT_EQ(eval_mold("request-dir/keep/dir %/C/"), eval_mold("rejoin [dir* %/]"));
    }
    // Without keep the given folder counts again.
    Answerer a({choose_folder(nullptr)});
    EXPECT_EQ(eval_mold("request-dir/dir %/C/"), "%/C/");
}

// A shell that cannot name the chosen item as a path, as for a virtual
// folder: it either fails or answers an empty path. The browser's item is
// seen on its way in and on its way out, which must be the same, once.
struct NamelessShell {
    static inline bool fail = true;
    static inline std::vector<const void*> asked, freed;
    static bool path_of(const void* item, char16_t* path) {
        asked.push_back(item);
        path[0] = u'\0';
        return !fail;
    }
    static void free_item(void* item) {
        freed.push_back(item);
        CoTaskMemFree(item);
    }
};

TEST_F(WinDialogs, AChoiceWithNoPathGivesNoneFreesTheItemAndIsNotKept) {
    Files files({});
    files.bind();
    for (bool fail : {true, false}) {
        NamelessShell::fail = fail;
        NamelessShell::asked.clear();
        NamelessShell::freed.clear();
        FolderItemCalls old = set_folder_item_calls({&NamelessShell::path_of, &NamelessShell::free_item});
        std::string got;
        {
            Answerer a({choose_folder(files.dir().c_str())});
            got = eval_mold("request-dir/keep/dir dir*");
        }
        set_folder_item_calls(old);
        EXPECT_EQ(got, "none") << "fail " << fail;
        ASSERT_EQ(NamelessShell::asked.size(), 1u) << "fail " << fail;
        EXPECT_EQ(NamelessShell::freed, NamelessShell::asked) << "fail " << fail;
        // Nothing was kept: the next keep call starts on the folder it is given.
        Answerer a({choose_folder(nullptr)});
        EXPECT_EQ(eval_mold("request-dir/keep/dir %/C/"), "%/C/") << "fail " << fail;
    }
}

// ------------------------------------------------------------------ fonts

// The font dialog starts from the selected font's own GDI font (once a face
// has applied it), else at Courier New (which Wine's prefix lacks: its list
// then starts on its first font); OK writes the choice into the font
// request-font makes, Cancel gives none.
TEST_F(WinDialogs, FontDialogStartsFromTheSelectedFontAndWritesItsChoice) {
    constexpr int FACE_NAME_COMBO = 0x470;
    std::wstring shown;
    Step look_and_ok = [&](HWND d) {
        shown = text_of(GetDlgItem(d, FACE_NAME_COMBO));
        press(d, IDOK);
    };
    test_eval("sel-font*: make font! [name: \"DejaVu Sans\" size: 12 style: 'bold]"
              "font-win*: make face! [type: 'window text: \"f\" offset: 40x40 size: 200x100 pane: reduce ["
              "make face! [type: 'button text: \"b\" offset: 10x10 size: 80x24 font: sel-font*]]]"
              "view/no-wait font-win*");
    pump(50);
    {
        Answerer a({look_and_ok});
        EXPECT_EQ(eval_mold("f*: request-font/font sel-font* reduce [f* <> sel-font* f*/name f*/size f*/style]"),
                  "[true \"DejaVu Sans\" 12 bold]");
    }
    EXPECT_EQ(shown, L"DejaVu Sans");
    {
        Answerer a({look_and_ok});
        std::string name = eval_mold("f*: request-font/mono f*/name");
        EXPECT_EQ(name, "\"" + narrow(shown) + "\"");
    }
    if (!wintest::under_wine()) {
        EXPECT_EQ(shown, L"Courier New");
    }
    Answerer a({answer(nullptr, nullptr, IDCANCEL)});
    EXPECT_EQ(eval_mold("request-font"), "none");
    test_eval("f*: sel-font*: none");
}

// ------------------------------------------------------------------ camera without a device

std::string captured;
void capture_bytes(const void* bytes, size_t length) { captured.append(static_cast<const char*>(bytes), length); }

TEST_F(WinDialogs, CameraWithoutADeviceSaysSoOpensAndGrabsNothing) {
    captured.clear();
    ConsoleTarget saved = console_set_target({nullptr, capture_bytes});
    test_eval("cam*: make face! [type: 'camera offset: 10x10 size: 200x150 selected: 1 ratio: 0.0]"
              "cam-win*: make face! [type: 'window text: \"cam\" offset: 40x40 size: 240x200 pane: reduce [cam*]]");
    test_eval("view/no-wait cam-win*");
    console_set_target(saved);
    pump(50);
    EXPECT_NE(captured.find("No video capture hardware"), std::string::npos) << captured;
    HWND cam = hwnd_of("cam*");
    ASSERT_NE(cam, nullptr);
    wchar_t cls[32] = {};
    GetClassNameW(cam, cls, 32);
    EXPECT_EQ(std::wstring(cls), L"TevCamera");
    EXPECT_TRUE(IsWindowVisible(cam));
    EXPECT_EQ(GetWindowLongPtrW(cam, slot_offset(Slot::camera)), 0);
    EXPECT_EQ(eval_mold("cam*/data"), "none");
    EXPECT_EQ(eval_mold("cam*/ratio"), "0.0");
    view::CapturedImage frame;
    EXPECT_FALSE(camera_grab_frame(cam, &frame));
    EXPECT_EQ(eval_mold("to image! cam*"), "none");
    // Selecting on a camera without devices changes nothing and raises nothing.
    test_eval("cam*/selected: 2");
    EXPECT_EQ(camera_counts().records, 0);
}

TEST_F(WinDialogs, CameraFacesOpenedAndClosedLeaveTheTablesAsTheyWere) {
    int handles = handles_in_use(), slots = slots_in_use();
    NativeCounts views = native_counts();
    ConsoleTarget saved = console_set_target({nullptr, capture_bytes});
    // 100 camera faces: ten windows of ten, each viewed and closed.
    for (int round = 0; round < 10; ++round) {
        test_eval("cams*: copy [] repeat i 10 [append cams* make face! [type: 'camera offset: 0x0 size: 20x20 selected: 1]]"
                  "cams-win*: make face! [type: 'window text: \"cams\" offset: 40x40 size: 240x200 pane: cams*]"
                  "view/no-wait cams-win*  unview cams-win*");
        pump(20);
    }
    console_set_target(saved);
    test_eval("cams*: cams-win*: none");
    pump(50);
    EXPECT_EQ(handles_in_use(), handles);
    EXPECT_EQ(slots_in_use(), slots);
    EXPECT_EQ(native_counts().views, views.views);
    EXPECT_EQ(camera_counts().records, 0);
    EXPECT_EQ(camera_counts().callbacks, 0);
}

// The camera class runs the camera's procedure, though the class was
// registered with the first window, before any camera existed.
TEST_F(WinDialogs, CameraWindowsRunTheCameraProcedure) {
    ConsoleTarget saved = console_set_target({nullptr, capture_bytes});
    test_eval("cam2*: make face! [type: 'camera offset: 0x0 size: 50x50]"
              "cam2-win*: make face! [type: 'window text: \"c\" offset: 40x40 size: 100x100 pane: reduce [cam2*]]"
              "view/no-wait cam2-win*");
    console_set_target(saved);
    HWND cam = hwnd_of("cam2*");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(window_hooks.camera_proc, &camera_window_proc);
    // A frame-ready message for a window without a camera is harmless.
    SendMessageW(cam, WM_USER + 1, 0, 0);
    EXPECT_EQ(eval_mold("cam2*/image"), "none");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
