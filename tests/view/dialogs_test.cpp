// The dialogs' platform routines: what a back end is asked (title, name,
// filters, flags, the selected font) and what a script gets from its plain
// answers (files, a folder, a font, none, the too-long error). A back end
// that records its requests and answers as told stands in for a platform.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "tests/view/recording_backend_test.h"
#include "view/dialog_description.h"
#include "view/headless/headless.h"

namespace tev {
namespace {

using namespace view;

// What the back end was asked, kept in order per kind of dialog, beside the answers it will give;
// a default Recorded answers a file request as cancelled and a folder or font request as not
// chosen.
struct Recorded {
    std::vector<FileRequest> files;
    std::vector<DirRequest> dirs;
    std::vector<FontRequest> fonts;
    FileAnswer file_answer = FileAnswer::cancelled;
    std::vector<std::u32string> paths;
    bool dir_chosen = false;
    std::u32string folder;
    bool font_chosen = false;
    FontChoice font;
};
// The back end's entries are lambdas without captures, so they reach the recorded state only
// through this one global, which SetUp resets before each test.
Recorded rec;

// Built once: a copy of the headless table with only the three dialog entries replaced, so every
// other entry behaves as headless does, and each call returns the same table.
const Backend& recording_backend() {
    static Backend b = [] {
        Backend t = *headless::backend_table();
        // The request is recorded and `rec.paths` handed out whatever the answer is, so a test can
        // leave stale names beside a cancel and check that the script still gets none.
        t.request_file = [](const FileRequest& r, std::vector<std::u32string>* paths) {
            rec.files.push_back(r);
            *paths = rec.paths;
            return rec.file_answer;
        };
        t.request_dir = [](const DirRequest& r, std::u32string* folder) {
            rec.dirs.push_back(r);
            *folder = rec.folder;
            return rec.dir_chosen;
        };
        t.request_font = [](const FontRequest& r, FontChoice* out) {
            rec.fonts.push_back(r);
            *out = rec.font;
            return rec.font_chosen;
        };
        return t;
    }();
    return b;
}

// Keeps each code point below 0x80 and writes '?' for the rest, so U"café" gives "caf?"; a failed
// comparison then prints readably, and the exact comparison beside it still catches non-ASCII
// differences.
std::string narrow(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Evaluates `mold/flat` of the source and answers "?" when the result is not a string, so an
// unexpected value shows as a mismatch rather than a failed conversion.
std::string mold(const char* source) {
    Cell* text = test_eval((std::string("mold/flat ") + source).c_str());
    return cell_is(text, T_STRING) ? string_to_utf8(text) : "?";
}

class Dialogs : public RecordingBackendTest {
protected:
    // The recording is cleared before the back end is installed, so nothing one test recorded or
    // set as an answer reaches the next.
    void SetUp() override {
        rec = Recorded{};
        use_backend(recording_backend());
    }
    void TearDown() override {
        // `answer*` may hold an error or a font; setting it to none leaves that value reachable
        // from no word once this test ends.
        test_eval("answer*: none");
        RecordingBackendTest::TearDown();
    }
};

using Pairs = std::vector<std::pair<std::u32string, std::u32string>>;

// Each row gives the script's five arguments and the FileRequest the back end should receive;
// non-text titles and names become empty, and a non-block filter gives the standard list.
TEST_F(Dialogs, AFileRequestCarriesTitleNameFiltersAndFlags) {
    struct Row {
        const char* args;  // title name filter save? multi?
        std::u32string title, name;
        Pairs filters;
        bool save, multi;
    };
    const Row rows[] = {
        {"\"Open\" %a.txt [\"A\" %*.a \"B\" \"*.b;*.c\"] true false", U"Open", U"a.txt",
         {{U"A", U"*.a"}, {U"B", U"*.b;*.c"}}, true, false},
        // no title, no name: the dialog's own and none; no block: the standard list
        {"none none none false true", U"", U"", standard_filters(), false, true},
        {"12 'word \"*.txt\" false false", U"", U"", standard_filters(), false, false},
        // texts and blocks from their index; an empty block: no filter at all
        {"next \"xTitle\" next %xa.txt next [\"skip\" \"P\" \"*.png\"] false false", U"Title", U"a.txt",
         {{U"P", U"*.png"}}, false, false},
        {"\"caf\u00e9 \U0001F600\" \"\" [] false false", U"caf\u00e9 \U0001F600", U"", {}, false, false},
        {"\"\" none [\"\" \"\"] false false", U"", U"", {{U"", U""}}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        // Cleared each row so the size check counts only this row's request.
        rec.files.clear();
        test_eval((std::string("system/view/platform/request-file ") + r.args).c_str());
        ASSERT_EQ(rec.files.size(), 1u);
        const FileRequest& f = rec.files[0];
        // The narrowed form is compared first for a readable failure; the exact comparison follows
        // for non-ASCII titles.
        EXPECT_EQ(narrow(f.title), narrow(r.title));
        EXPECT_EQ(f.title, r.title);
        EXPECT_EQ(narrow(f.name), narrow(r.name));
        EXPECT_EQ(f.filters, r.filters);
        EXPECT_EQ(f.save, r.save);
        EXPECT_EQ(f.multi, r.multi);
    }
}

// Every row must fail with invalid-arg, naming the offending value, or the whole block when a
// description has no pattern; the back end must never have been called, which is checked once
// after all rows.
TEST_F(Dialogs, BadFilterBlocksRaiseInvalidArgBeforeTheBackEndIsAsked) {
    struct Row {
        const char* filter;
        const char* arg;  // the error's argument, molded
    };
    const Row rows[] = {
        {"[\"Text\" 1]", "1"},
        {"[none \"*.txt\"]", "none"},
        {"[\"A\" \"*.a\" #\"b\" \"*.b\"]", "#\"b\""},
        {"[\"A\" [\"*.a\"]]", "[\"*.a\"]"},
        // a description without its pattern: the block itself
        {"[\"Text\"]", "[\"Text\"]"},
        {"[\"A\" \"*.a\" \"B\"]", "[\"A\" \"*.a\" \"B\"]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.filter);
        // `try` catches the error and `set/any` stores it, so its id and first argument can be
        // molded afterwards.
        std::string call = std::string("set/any 'answer* try [system/view/platform/request-file none none ") +
                           r.filter + " false false]";
        test_eval(call.c_str());
        EXPECT_EQ(mold("answer*/id"), "invalid-arg");
        EXPECT_EQ(mold("answer*/arg1"), r.arg);
    }
    EXPECT_TRUE(rec.files.empty());
}

// Random filter blocks: each raises invalid-arg or reaches the back end as
// its pairs, in order.
TEST_F(Dialogs, RandomFilterBlocksGivePairsOrInvalidArg) {
    // A fixed seed and linear congruential step give the same 300 blocks on every run; each step
    // yields a value from 0 to 32767.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char* values[] = {"\"a\"", "%b.c", "\"\"", "1", "none", "[]", "\"x\\y\"", "%/c/d/"};
    for (int round = 0; round < 300; ++round) {
        std::string src = "[";
        // From 0 to 6 values; 0 gives an empty block, which passes as zero filters.
        size_t n = next() % 7;
        bool all_texts = true;
        for (size_t i = 0; i < n; ++i) {
            size_t k = next() % 8;
            // Indices 3, 4 and 5 are the integer, none and the block, the only values that are
            // neither text nor file.
            all_texts &= k != 3 && k != 4 && k != 5;
            src += std::string(" ") + values[k];
        }
        src += "]";
        SCOPED_TRACE(src);
        rec.files.clear();
        test_eval(("set/any 'answer* try [system/view/platform/request-file none none " + src + " false false]")
                      .c_str());
        // Any such value, or an odd count such as `[ "a" ]`, must raise invalid-arg without a
        // request; otherwise `[ "a" %b.c ]` with n = 2 reaches the back end as 2 / 2 = 1 pair.
        if (!all_texts || n % 2) {
            EXPECT_EQ(mold("answer*/id"), "invalid-arg");
            EXPECT_TRUE(rec.files.empty());
            continue;
        }
        ASSERT_EQ(rec.files.size(), 1u);
        EXPECT_EQ(rec.files[0].filters.size(), n / 2);
    }
}

TEST_F(Dialogs, FileAnswersBecomeFilesOrABlockOfThem) {
    struct Row {
        FileAnswer answer;
        std::vector<std::u32string> paths;
        bool multi;
        const char* molded;
    };
    // Back-end paths use backslashes and a drive letter, and come back as files with slashes and
    // /C/; with multi a block even for one name, without it only the first name.
    const Row rows[] = {
        {FileAnswer::chosen, {U"C:\\d\\a.txt"}, false, "%/C/d/a.txt"},
        {FileAnswer::chosen, {U"C:\\a b.txt"}, false, "%\"/C/a b.txt\""},
        {FileAnswer::chosen, {U"C:\\d\\a.txt"}, true, "[%/C/d/a.txt]"},
        {FileAnswer::chosen, {U"C:\\a.txt", U"C:\\b.txt", U"C:\\c.txt"}, true, "[%/C/a.txt %/C/b.txt %/C/c.txt]"},
        {FileAnswer::chosen, {U"C:\\a.txt", U"C:\\b.txt"}, false, "%/C/a.txt"},
        {FileAnswer::chosen, {U"caf\u00e9\\\U0001F600.txt"}, false, "%caf\u00e9/\U0001F600.txt"},
        // nothing chosen, whatever the back end left in the list
        {FileAnswer::chosen, {}, true, "none"},
        {FileAnswer::cancelled, {}, false, "none"},
        {FileAnswer::cancelled, {U"C:\\stale.txt"}, true, "none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.molded);
        rec.file_answer = r.answer;
        rec.paths = r.paths;
        // The last argument, multi, decides whether the answer is one file or a block of them.
        test_eval(r.multi ? "answer*: system/view/platform/request-file none none none false true"
                          : "answer*: system/view/platform/request-file none none none false false");
        EXPECT_EQ(mold("answer*"), r.molded);
    }
    // Names the dialog could not hold are an error, not a cancel.
    rec.file_answer = FileAnswer::too_long;
    rec.paths = {U"C:\\a.txt"};
    test_eval("set/any 'answer* try [system/view/platform/request-file none none none false true]");
    EXPECT_EQ(mold("answer*/id"), "limit-hit");
    EXPECT_EQ(mold("answer*/arg1"), "\"file selection\"");
}

TEST_F(Dialogs, AFolderRequestAndItsAnswerEndingWithOneSlash) {
    // The folder is passed in the local system's path style, while the filter block is ignored.
    test_eval("system/view/platform/request-dir \"Pick\" %dir/ [\"unused\"] true true");
    ASSERT_EQ(rec.dirs.size(), 1u);
    EXPECT_EQ(rec.dirs[0].title, U"Pick");
    EXPECT_EQ(rec.dirs[0].folder, local_path_style() == PathStyle::windows ? U"dir\\" : U"dir/");
    EXPECT_TRUE(rec.dirs[0].keep);
    test_eval("system/view/platform/request-dir none none none false false");
    ASSERT_EQ(rec.dirs.size(), 2u);
    EXPECT_EQ(rec.dirs[1].title, U"");
    EXPECT_EQ(rec.dirs[1].folder, U"");
    EXPECT_FALSE(rec.dirs[1].keep);

    struct Row {
        bool chosen;
        std::u32string folder;
        const char* molded;
    };
    const Row rows[] = {
        {true, U"C:\\dir", "%/C/dir/"},
        {true, U"C:\\dir\\", "%/C/dir/"},
        {true, U"C:\\", "%/C/"},
        {true, U"folder", "%folder/"},
        {true, U"folder/", "%folder/"},
        {false, U"C:\\dir", "none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.molded);
        rec.dir_chosen = r.chosen;
        rec.folder = r.folder;
        test_eval("answer*: system/view/platform/request-dir none none none false false");
        EXPECT_EQ(mold("answer*"), r.molded);
    }
}

TEST_F(Dialogs, TheChosenFontIsWrittenIntoTheFontGiven) {
    // The request: the selected font as a description, or none given.
    test_eval("sel*: make font! [name: \"Serif\" size: 14 style: 'bold] f*: make font! []");
    test_eval("system/view/platform/request-font f* sel* true");
    test_eval("system/view/platform/request-font f* none false");
    ASSERT_EQ(rec.fonts.size(), 2u);
    EXPECT_TRUE(rec.fonts[0].selected.given);
    EXPECT_EQ(rec.fonts[0].selected.name, U"Serif");
    EXPECT_EQ(rec.fonts[0].selected.size, 14);
    EXPECT_TRUE(rec.fonts[0].selected.bold);
    EXPECT_TRUE(rec.fonts[0].mono);
    EXPECT_FALSE(rec.fonts[1].selected.given);
    EXPECT_FALSE(rec.fonts[1].mono);

    struct Row {
        FontChoice choice;
        const char* fields;  // name size style
    };
    const Row rows[] = {
        {{U"Mono", 12, true, true}, "[\"Mono\" 12 [bold italic]]"},
        {{U"Mono", 9, true, false}, "[\"Mono\" 9 bold]"},
        {{U"Sans \u00e9", 10, false, true}, "[\"Sans \u00e9\" 10 italic]"},
        {{U"Plain", 8, false, false}, "[\"Plain\" 8 none]"},
    };
    rec.font_chosen = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.font = r.choice;
        // Each row rebuilds `f*` with old values so that the chosen name, size and style are seen
        // to replace them, and `same?` checks the answer is that very font rather than a new one.
        test_eval("f*: make font! [name: \"old\" size: 99 style: 'underline]"
                  "answer*: system/view/platform/request-font f* none false");
        EXPECT_EQ(mold("same? answer* f*"), "true");
        EXPECT_EQ(mold("reduce [f*/name f*/size f*/style]"), r.fields);
    }
    // Cancelled: none, and the font keeps what it had.
    rec.font_chosen = false;
    // With no font chosen the answer is none and `f*` keeps its old name and size.
    test_eval("f*: make font! [name: \"old\" size: 99] answer*: system/view/platform/request-font f* none false");
    EXPECT_EQ(mold("answer*"), "none");
    EXPECT_EQ(mold("reduce [f*/name f*/size]"), "[\"old\" 99]");
    // The fonts are released from their words so they do not outlive this test.
    test_eval("f*: sel*: none");
}

// The name a dialog starts from, in either system's form.
TEST(DialogNames, NamesBecomeSystemPathsInEitherStyle) {
    // No fixture here: names are converted directly, without any back end or dialog.
    test_evaluator_start();
    struct Row {
        const char* name;
        PathStyle style;
        std::u32string path;
    };
    const Row rows[] = {
        {"%/c/dir/a.txt", PathStyle::windows, U"c:\\dir\\a.txt"},
        {"%/c/", PathStyle::windows, U"c:\\"},
        {"%/c", PathStyle::windows, U"c:\\"},
        {"%a.txt", PathStyle::windows, U"a.txt"},
        {"%dir/", PathStyle::windows, U"dir\\"},
        {"%//server/share/a.txt", PathStyle::windows, U"\\\\server\\share\\a.txt"},
        {"\"C:\\x\\y.txt\"", PathStyle::windows, U"C:\\x\\y.txt"},
        {"next %/c/a", PathStyle::windows, U"c\\a"},
        {"%/c/dir/a.txt", PathStyle::posix, U"/c/dir/a.txt"},
        {"%dir/", PathStyle::posix, U"dir/"},
        {"\"\"", PathStyle::windows, U""},
        {"12", PathStyle::windows, U""},
        {"none", PathStyle::posix, U""},
        {"'word", PathStyle::windows, U""},
    };
    for (const Row& r : rows) {
        // Each row's pushed name is popped when its scope ends, so the rows do not pile values on
        // the stack.
        StackScope scope;
        Cell* name = stack_push_copy(test_eval(r.name));
        // Values that are neither file nor text give an empty path, and `next` starts the file
        // past its first character, so %/c/a read from its second position gives c\a.
        EXPECT_EQ(narrow(system_path_of(name, r.style)), narrow(r.path)) << r.name;
    }
}

}  // namespace
}  // namespace tev
