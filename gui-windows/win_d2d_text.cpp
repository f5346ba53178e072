// DirectWrite formats and layouts for the Direct2D renderer.
//
// A font! object's format is made once and kept (by the view layer) as a
// handle! in the second cell of the font's `state` block; the handle-table slot holds the format,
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
#include "view/text_description.h"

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

// The format kept in handle-table slot `slot`, or null.
IDWriteTextFormat* kept_format(int32_t slot) {
    if (slot < 0 || !format_kind || uint32_t(slot) >= handle_table_capacity()) return nullptr;
    uint32_t flags = handle_table_flags(slot);
    if ((flags & HANDLE_FREE) || (flags & HANDLE_KIND_MASK) != format_kind) return nullptr;
    return static_cast<IDWriteTextFormat*>(handle_table_pointer(slot));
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

FontFormat font_text_format(const view::FontSpec& font, view::NewFontNatives* made) {
    FontFormat out;
    if (!font.given) {
        out.format = default_format();
        return out;
    }
    if (font.has_color) out.color = font.color;
    out.underline = font.underline;
    out.strike = font.strike;
    if (IDWriteTextFormat* kept = kept_format(font.kept.format)) {
        kept->AddRef();
        out.format = kept;
        return out;
    }
    const BackendFacts& facts = backend_facts();
    double points = font.size >= 1 ? double(font.size) : facts.default_font_points;
    std::wstring family = facts.default_font_name;
    if (!font.name.empty()) {
        std::u16string units = view::utf16_units(font.name, false);
        family = std::wstring(units.begin(), units.end()).substr(0, 31);
    }
    out.format = make_format(family, points, font.bold, font.italic);
    if (out.format && made && !made->format) {
        if (!format_kind) format_kind = handle_registry_add("text-format", release_format);
        out.format->AddRef();
        made->format = out.format;
        made->format_kind = format_kind;
    }
    return out;
}

FontFormat font_text_format(const Cell* font) {
    view::NewFontNatives made;
    FontFormat out = font_text_format(view::font_spec_of(font), &made);
    view::keep_font_natives(font, made);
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
