// DirectWrite formats and layouts for the Direct2D renderer.
//
// A font's format is made once and kept by the view layer (in the font's
// `state`, through the handle table, which releases it when the state goes);
// the description of a font names the kept one. A format is never changed
// after it is made: paragraph and spacing settings go on layouts.
#include "gui-windows/win_d2d_text.h"
#include <cfloat>
#include <cwchar>
#include <string>
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "runtime/handles.h"
#include "view/text_description.h"

namespace tev::gui_windows {

namespace {

// The handle-table kind of kept formats. It stays 0 until font_text_format first hands a made
// format on, and kept_format answers null while it is 0.
uint32_t format_kind = 0;
// Called by the handle table when a kept format's state goes; it drops the reference
// font_text_format gave the view layer.
void release_format(void* p) { static_cast<IDWriteTextFormat*>(p)->Release(); }

// The user's locale, looked up at run time; empty when the system has none.
const wchar_t* locale() {
    static wchar_t name[85] = {};
    static bool tried = false;
    // The lookup is tried once per process; later calls answer the same buffer even when that
    // first try failed.
    if (!tried) {
        tried = true;
        using Fn = int(WINAPI*)(wchar_t*, int);
        // Reached through GetProcAddress rather than linked; an answer of 0 or less clears the
        // name, so the locale is empty.
        if (HMODULE k = GetModuleHandleW(L"kernel32.dll"))
            if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k, "GetUserDefaultLocaleName"))))
                if (fn(name, 85) <= 0) name[0] = 0;
    }
    return name;
}

IDWriteTextFormat* make_format(const std::wstring& name, double points, bool bold, bool italic) {
    IDWriteTextFormat* f = nullptr;
    // Points become DirectWrite's device-independent pixels at 96 per inch, so 9 points gives 12;
    // the family first goes through installed_family.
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
    // Segoe UI when the back end names no default font, and 9 points when its default size is not
    // positive.
    std::wstring name = facts.default_font_name[0] ? facts.default_font_name : L"Segoe UI";
    return make_format(name, facts.default_font_points > 0 ? facts.default_font_points : 9, false, false);
}

// The format kept in handle-table slot `slot`, or null.
IDWriteTextFormat* kept_format(int32_t slot) {
    // A slot out of range, freed, or of another kind answers null rather than a pointer.
    if (slot < 0 || !format_kind || uint32_t(slot) >= handle_table_capacity()) return nullptr;
    uint32_t flags = handle_table_flags(slot);
    if ((flags & HANDLE_FREE) || (flags & HANDLE_KIND_MASK) != format_kind) return nullptr;
    return static_cast<IDWriteTextFormat*>(handle_table_pointer(slot));
}

}  // namespace

std::wstring installed_family(const std::wstring& name) {
    IDWriteFontCollection* fonts = nullptr;
    // Without a factory or the system collection, the name is used as given.
    if (!dwrite_factory() || FAILED(dwrite_factory()->GetSystemFontCollection(&fonts, FALSE)) || !fonts) return name;
    std::wstring chosen = name;
    UINT32 index = 0;
    BOOL exists = FALSE;
    auto has = [&](const wchar_t* n) {
        // Reset before each probe so a failed call cannot leave an earlier probe's answer
        // standing.
        exists = FALSE;
        return SUCCEEDED(fonts->FindFamilyName(n, &index, &exists)) && exists;
    };
    // Order of choice: the name, then the fixed list, then the collection's first family, and last
    // the name itself.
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
            // The length leaves out the terminator, so the string gets one unit more; assigning
            // through c_str drops that trailing null.
            std::wstring n(length + 1, L'\0');
            if (SUCCEEDED(names->GetString(0, n.data(), length + 1))) chosen = n.c_str();
        }
        // Whichever step failed, what was obtained is released here.
        if (names) names->Release();
        if (family) family->Release();
        if (chosen.empty()) chosen = name;
    }
    fonts->Release();
    return chosen;
}

FontFormat font_text_format(const view::FontSpec& font, view::NewFontNatives* made) {
    FontFormat out;
    // A font that is not given gets the default format and no colour or decorations.
    if (!font.given) {
        out.format = default_format();
        return out;
    }
    if (font.has_color) out.color = font.color;
    out.underline = font.underline;
    out.strike = font.strike;
    if (IDWriteTextFormat* kept = kept_format(font.kept.format)) {
        // The caller gets its own reference; the table keeps its own.
        kept->AddRef();
        out.format = kept;
        return out;
    }
    const BackendFacts& facts = backend_facts();
    // A size below 1 takes the back end's default points.
    double points = font.size >= 1 ? double(font.size) : facts.default_font_points;
    std::wstring family = facts.default_font_name;
    if (!font.name.empty()) {
        std::u16string units = view::utf16_units(font.name, false);
        // The family is cut to its first 31 UTF-16 units.
        family = std::wstring(units.begin(), units.end()).substr(0, 31);
    }
    out.format = make_format(family, points, font.bold, font.italic);
    // Only when the caller asked and nothing was handed over yet. The extra reference is the view
    // layer's, released through release_format; the caller keeps the first.
    if (out.format && made && !made->format) {
        if (!format_kind) format_kind = handle_registry_add("text-format", release_format);
        out.format->AddRef();
        made->format = out.format;
        made->format_kind = format_kind;
    }
    return out;
}

TextRun text_run(std::u32string_view text, IDWriteTextFormat* format) {
    TextRun run;
    std::u16string units = view::utf16_units(text, false);
    std::wstring wide(units.begin(), units.end());
    // Without a format, a default one is made just for this call and released once the layout is
    // made.
    IDWriteTextFormat* own = format ? nullptr : default_format();
    if (!format) format = own;
    // UTF-16 units, so a character outside the basic plane counts 2.
    run.length = wide.size();
    // FLT_MAX bounds mean the text never wraps; on failure, or with no factory or format, the
    // layout stays null.
    if (format && dwrite_factory() &&
        FAILED(dwrite_factory()->CreateTextLayout(wide.c_str(), UINT32(wide.size()), format, FLT_MAX, FLT_MAX, &run.layout)))
        run.layout = nullptr;
    if (own) own->Release();
    return run;
}

}  // namespace tev::gui_windows
