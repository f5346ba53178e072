// The fast paths of the library's JSON and CSV codecs: each does what it can
// in one pass and answers none (or false) where the codec's own grammar must.
#include "interpreter/codec_routines.h"
#include "datatypes/block.h"
#include "datatypes/word.h"
#include "loader/csv_codec.h"
#include "loader/json_decode.h"
#include "loader/json_encode.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// load-json's fast path: a block holding the value, or none when its grammar
// must decide (not JSON, or nested too deep).
void json_decode_star(NativeCall& c, int32_t) {
    Cell* value = stack_push();
    if (!json_decode(value, c.args)) {
        set_none(c.args);
        return;
    }
    c.args[0] = *block_push_cells(value, 1);
}

// to-json's fast path: the JSON text, or none when its Tev encoder must write
// the value (or raise what it raises for it).
void json_encode_star(NativeCall& c, int32_t) {
    Cell* text = stack_push();
    if (!json_encode(text, c.args, JsonEncodeOptions{c.args + 1, get_logic(c.args + 2)})) {
        set_none(c.args);
        return;
    }
    c.args[0] = *text;
}

// load-csv's splitter: [lines stop], stop none or the word unterminated or
// non-aligned; or none when the grammar must read the text.
void csv_split_star(NativeCall& c, int32_t) {
    CsvSplitRules rules{c.args + 1, c.args + 2, c.args + 3, get_logic(c.args + 4), get_logic(c.args + 5),
                        get_logic(c.args + 6)};
    Cell* lines = stack_push();
    CsvStop stop;
    if (!csv_split(lines, c.args, rules, &stop)) {
        set_none(c.args);
        return;
    }
    Cell* result = block_push_new(2);
    block_append(result, lines);
    Cell why;
    if (stop == CsvStop::none) set_none(&why);
    else why = word_from_cstring(stop == CsvStop::unterminated ? "unterminated" : "non-aligned");
    block_append(result, &why);
    c.args[0] = *result;
}

// to-csv's joiner: true when it appended the lines, false when to-csv-line must.
void csv_join_star(NativeCall& c, int32_t) {
    Cell* size = c.args + 2;
    bool flat = cell_is(size, T_INTEGER);
    if (flat && get_integer(size) < 1) {
        set_logic(c.args, false);
        return;
    }
    set_logic(c.args, csv_join(c.args, c.args + 1, flat ? uint32_t(get_integer(size)) : 0, c.args + 3, c.args + 4,
                               c.args + 5));
}

const RoutineDef routines[] = {
    {"json-decode*", R"~("Internal Use Only" input [string!])~", json_decode_star},
    {"json-encode*", R"~("Internal Use Only" data [any-type!] indent [string! none!] ascii [logic!])~", json_encode_star},
    {"csv-split*", R"~("Internal Use Only" text [string!] delimiter [char! string!] quote [char!] double-quote [any-type!] trim [logic!] ignore-empty [logic!] strict [logic!])~", csv_split_star},
    {"csv-join*", R"~("Internal Use Only" output [string!] records [block!] size [integer! none!] delimiter [char! string!] quote [char!] quotable [bitset!] return: [logic!])~", csv_join_star},
};

}  // namespace

std::span<const RoutineDef> codec_routines() { return routines; }

}  // namespace tev
