// DirectWrite formats and layouts for the Direct2D renderer.
//
// A font! object's format is made once and kept as a handle! in the second
// cell of the font's `state` block; the handle-table slot holds the format,
// so the collector releases it when the font's state goes. A format is never
// changed after it is made: paragraph and spacing settings go on layouts.
#include "gui-windows/win_d2d_text.h"
#include <cfloat>
#include <cwchar>
#include <string>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_d2d.h"
#include "os/win32/wide.h"
#include "runtime/handles.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"

namespace tev::gui_windows {

using os::widen;
using view::face_field;
using view::font_field;

namespace {

uint32_t format_kind = 0;
void release_format(void* p) { static_cast<IDWriteTextFormat*>(p)->Release(); }

// The user's locale, looked up at run time; empty when the system has none.
const wchar_t* locale() {
    static wchar_t name[85] = {};
    static bool tried = false;
    if (!tried) {
        tried = true;
        using Fn = int(WINAPI*)(wchar_t*, int);
        if (HMODULE k = GetModuleHandleW(L"kernel32.dll"))
            if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k, "GetUserDefaultLocaleName"))))
                if (fn(name, 85) <= 0) name[0] = 0;
    }
    return name;
}

bool style_has(const Cell* style, const char* word) {
    auto is = [&](const Cell* w) { return cell_is(w, T_WORD) && word_spelled(w, word); };
    if (!style) return false;
    if (cell_is(style, T_BLOCK)) {
        for (uint32_t i = 0; i < block_length(style); ++i)
            if (is(block_at(style, i))) return true;
        return false;
    }
    return is(style);
}

IDWriteTextFormat* make_format(const std::wstring& name, double points, bool bold, bool italic) {
    IDWriteTextFormat* f = nullptr;
    if (!dwrite_factory() || FAILED(dwrite_factory()->CreateTextFormat(
                                 installed_family(name).c_str(), nullptr,
                                 bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                                 italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                 DWRITE_FONT_STRETCH_NORMAL, float(points * 96.0 / 72.0), locale(), &f)))
        return nullptr;
    return f;
}

IDWriteTextFormat* default_format() {
    const BackendFacts& facts = backend_facts();
    std::wstring name = facts.default_font_name[0] ? facts.default_font_name : L"Segoe UI";
    return make_format(name, facts.default_font_points > 0 ? facts.default_font_points : 9, false, false);
}

// The format kept in the font's state, or null.
IDWriteTextFormat* kept_format(const Cell* font) {
    const Cell* state = font_field(font, view::FONT_STATE);
    if (!state || !cell_is(state, T_BLOCK) || block_length(state) < 2) return nullptr;
    const Cell* h = block_at(state, 1);
    if (!cell_is(h, T_HANDLE) || handle_kind(h) != HANDLE_TEXT_FORMAT || int32_t(h->w3) < 0) return nullptr;
    return static_cast<IDWriteTextFormat*>(handle_table_pointer(int32_t(h->w3)));
}

// Keeps the format in the font's state (a block of three cells made when
// missing); false when it could not be kept.
bool keep_format(const Cell* font, IDWriteTextFormat* format) {
    if (!format_kind) format_kind = handle_registry_add("text-format", release_format);
    StackScope scope;
    Cell* block = stack_push();
    const Cell* state = font_field(font, view::FONT_STATE);
    if (state && cell_is(state, T_BLOCK)) {
        *block = *state;
    } else {
        block_make(block, 3);
        if (Cell* f = font_field(font, view::FONT_STATE)) *f = *block;
        else return false;
    }
    while (block_length(block) < 3) {
        Cell none;
        set_none(&none);
        block_append(block, &none);
    }
    int32_t slot = handle_table_alloc(format, format_kind);
    if (slot < 0) return false;
    format->AddRef();
    Cell* cell = block_at(block, 1);
    cell_init(cell, T_HANDLE);
    handle_set(cell, HANDLE_TEXT_FORMAT, uint32_t(slot), slot);
    return true;
}

}  // namespace

std::optional<DrawColor> tuple_color(const Cell* v) {
    if (!v || !cell_is(v, T_TUPLE)) return std::nullopt;
    uint8_t bytes[TUPLE_MAX] = {};
    tuple_bytes(v, bytes);
    int n = tuple_count(v);
    uint32_t rgba = 0;
    for (int i = 0; i < 4 && i < n; ++i) rgba |= uint32_t(bytes[i]) << (8 * i);
    return DrawColor{rgba, n > 3};
}

std::wstring installed_family(const std::wstring& name) {
    IDWriteFontCollection* fonts = nullptr;
    if (!dwrite_factory() || FAILED(dwrite_factory()->GetSystemFontCollection(&fonts, FALSE)) || !fonts) return name;
    std::wstring chosen = name;
    UINT32 index = 0;
    BOOL exists = FALSE;
    auto has = [&](const wchar_t* n) {
        exists = FALSE;
        return SUCCEEDED(fonts->FindFamilyName(n, &index, &exists)) && exists;
    };
    if (!has(name.c_str())) {
        chosen.clear();
        for (const wchar_t* n : {L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans"})
            if (has(n)) {
                chosen = n;
                break;
            }
        // else the first family the system has
        IDWriteFontFamily* family = nullptr;
        IDWriteLocalizedStrings* names = nullptr;
        UINT32 length = 0;
        if (chosen.empty() && fonts->GetFontFamilyCount() > 0 && SUCCEEDED(fonts->GetFontFamily(0, &family)) &&
            SUCCEEDED(family->GetFamilyNames(&names)) && SUCCEEDED(names->GetStringLength(0, &length))) {
            std::wstring n(length + 1, L'\0');
            if (SUCCEEDED(names->GetString(0, n.data(), length + 1))) chosen = n.c_str();
        }
        if (names) names->Release();
        if (family) family->Release();
        if (chosen.empty()) chosen = name;
    }
    fonts->Release();
    return chosen;
}

FontFormat font_text_format(const Cell* font) {
    FontFormat out;
    if (!font || !cell_is(font, T_OBJECT)) {
        out.format = default_format();
        return out;
    }
    out.color = tuple_color(font_field(font, view::FONT_COLOR));
    const Cell* style = font_field(font, view::FONT_STYLE);
    out.underline = style_has(style, "underline");
    out.strike = style_has(style, "strike");
    if (IDWriteTextFormat* kept = kept_format(font)) {
        kept->AddRef();
        out.format = kept;
        return out;
    }
    const BackendFacts& facts = backend_facts();
    const Cell* size = font_field(font, view::FONT_SIZE);
    double points = size && cell_is(size, T_INTEGER) && get_integer(size) >= 1 ? double(get_integer(size))
                                                                              : facts.default_font_points;
    const Cell* name = font_field(font, view::FONT_NAME);
    std::wstring family = facts.default_font_name;
    if (name && cell_is(name, T_STRING)) family = widen(string_to_utf8(name)).substr(0, 31);
    style = font_field(font, view::FONT_STYLE);
    bool bold = style_has(style, "bold"), italic = style_has(style, "italic");
    out.format = make_format(family, points, bold, italic);
    if (out.format) keep_format(font, out.format);
    return out;
}

namespace {

// A face's para on its own layout (never on a font's shared format): a base
// face without one is centred both ways, a rich-text face starts top left.
void lay_out_para(IDWriteTextLayout* layout, const Cell* face) {
    bool rich = view::face_type_is(face, "rich-text");
    const Cell* para = view::face_field(face, view::FACE_PARA);
    uint32_t flags = para && cell_is(para, T_OBJECT) ? face_para_styles(rich ? ParaKind::rich_text : ParaKind::base, para)
                     : rich                         ? 0
                                                    : TEXT_CENTER | TEXT_MIDDLE;
    layout->SetTextAlignment(flags & TEXT_CENTER  ? DWRITE_TEXT_ALIGNMENT_CENTER
                             : flags & TEXT_RIGHT ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                  : DWRITE_TEXT_ALIGNMENT_LEADING);
    layout->SetParagraphAlignment(flags & TEXT_MIDDLE   ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                  : flags & TEXT_BOTTOM ? DWRITE_PARAGRAPH_ALIGNMENT_FAR
                                                        : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    layout->SetWordWrapping(flags & TEXT_WRAP ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
}

}  // namespace

TextRun text_run(const Cell* text, IDWriteTextFormat* format) {
    TextRun run;
    bool sized = false;
    IDWriteTextFormat* own = nullptr;
    std::wstring wide;
    float max_w = FLT_MAX, max_h = FLT_MAX;
    if (cell_is(text, T_STRING)) {
        wide = widen(string_to_utf8(text));
        if (!format) format = own = default_format();
    } else {
        // a face: its text in its own font, over its size
        const Cell* t = face_field(text, view::FACE_TEXT);
        if (t && cell_is(t, T_STRING)) wide = widen(string_to_utf8(t));
        run.background = tuple_color(face_field(text, view::FACE_COLOR));
        const Cell* size = face_field(text, view::FACE_SIZE);
        double w = 0, h = 0;
        if (size && number_pair(size, &w, &h)) {
            run.size = {w, h};
            sized = w > 0 && h > 0;
            if (w > 0) max_w = float(w + 0.5);
            if (h > 0) max_h = float(h + 0.5);
        } else {
            run.background.reset();
        }
        // the font on the stack: keeping its format may allocate, and move the face's fields
        StackScope scope;
        const Cell* font = face_field(text, view::FACE_FONT);
        Cell* held = font && cell_is(font, T_OBJECT) ? stack_push_copy(font) : nullptr;
        FontFormat f = font_text_format(held);
        own = f.format;
        format = own;
        run.color = f.color;
    }
    run.length = wide.size();
    if (format && dwrite_factory() &&
        FAILED(dwrite_factory()->CreateTextLayout(wide.c_str(), UINT32(wide.size()), format, max_w, max_h, &run.layout)))
        run.layout = nullptr;
    if (run.layout && sized) lay_out_para(run.layout, text);
    if (own) own->Release();
    return run;
}

}  // namespace tev::gui_windows
