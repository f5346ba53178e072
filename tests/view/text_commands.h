// The draw dialect's text commands as both renderers take them: the
// recording renderer's line for each (what the view layer described), and
// what the Direct2D renderer leaves in a white image (ink in the text's box,
// a face's colour over its size). The host runs the first, Wine both.
#pragma once

namespace tev::text_commands {

// Faces and a font for the rows: faces with the fields the dialect's `text`
// takes; those of the rich-text kind keep their layout (they have `handles`),
// a base face is laid out in its box as painting one does.
inline const char* const SETUP =
    "tc-font: make font! [name: \"DejaVu Sans\" size: 14 color: 200.0.0] "
    "tc-face: func [spec] [make face! append copy [type: 'rich-text size: 60x20 tabs: none line-spacing: none "
    "handles: none font: make font! [name: \"DejaVu Sans\" size: 14]] spec] "
    "tc-rich: tc-face [text: \"Hi yo\" data: [1x2 bold]] "
    "tc-blue: tc-face [text: \"Hi\" color: 0.0.255] "
    "tc-empty: tc-face [text: none color: 0.0.255] "
    "tc-bad: tc-face [text: \"Hi\" data: [1x2 no-such-style]] "
    "tc-base: tc-face [type: 'base text: \"Hi\"]";

struct Row {
    const char* name;
    const char* block;     // evaluated: the draw block
    const char* recorded;  // the text command's line; "" when the block raises
    bool raises;           // draw-invalid, before anything is drawn
    bool ink;              // text drawn in the box 4x4 to 70x30
    bool blue_fill;        // the face's blue over its size (4x4 to 64x24)
};

inline const Row ROWS[] = {
    {"a string in the drawing's font", "[pen black text 4x4 \"Hi\"]", "text 4x4 string", false, true, false},
    {"a string in a font of its own", "[font tc-font text 4x4 \"Hi\"]", "text 4x4 string", false, true, false},
    {"an empty string", "[pen black text 4x4 \"\"]", "text 4x4 string", false, false, false},
    {"a rich-text face draws its kept layout", "reduce ['pen black 'text 4x4 tc-rich]", "text 4x4 face kept", false,
     true, false},
    {"a face's colour fills its size first", "reduce ['pen black 'text 4x4 tc-blue]",
     "text 4x4 face fill 0.0.255 60x20 kept", false, true, true},
    {"a face without text only fills", "reduce ['text 4x4 tc-empty]", "text 4x4 face fill 0.0.255 60x20 no text",
     false, false, true},
    {"a base face is laid out in its box", "reduce ['pen black 'text 4x4 tc-base]", "text 4x4 face", false, true,
     false},
    {"runs that are no style raise", "reduce ['text 4x4 tc-bad]", "", true, false, false},
};

}  // namespace tev::text_commands
