// Layout of parsed formulas into a tree of boxes: simplified TeX rules
// (styles D/T/S/SS with cramping, atom classes and their spacing, scripts,
// fractions on the maths axis, radicals, stretched delimiters, the bar
// accent).  Lengths are pixels; a box's reference point is the left end of
// its baseline, and a child's (x, y) is its reference point inside the
// parent with y growing upwards.
#pragma once

#include "mathtex/fonts.hpp"
#include "mathtex/parse.hpp"

#include <string>
#include <vector>

namespace mathtex {

enum class BoxKind {
    HBox,       // children in a row
    Glyph,      // one glyph of `face` at `size`
    Rule,       // a filled bar `width` long, `height` thick (above y)
    Delimiter,  // a stretched delimiter `cp` drawn as a path
    Surd,       // the radical sign, drawn as a path
    Kern,       // empty space
};

struct Box {
    BoxKind kind = BoxKind::HBox;
    // What the box is in the formula: "formula", "numerator",
    // "denominator", "fraction-bar", "fraction", "superscript",
    // "subscript", "prime", "radical", "radicand", "surd", "radical-bar",
    // "left", "right", "fenced", "big-delimiter", "accent", "accent-bar",
    // "text", "operator", "space" or empty.
    std::string tag;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
    // Glyph
    const Face* face = nullptr;
    unsigned glyph = 0;
    double size = 0.0;
    char32_t cp = 0;
    // Ink of a glyph relative to its reference point (y up).
    double ink_left = 0.0, ink_right = 0.0, ink_top = 0.0, ink_bottom = 0.0;
    // Stroke width of paths and thickness of rules.
    double thickness = 0.0;
    std::vector<Box> kids;
};

// Lays out a formula as inline (text style) maths with `em_px` pixels per
// em of the base size.  Throws TexError for a character none of the set's
// faces has.
Box layout(const std::vector<Atom>& formula, const Faces& faces, double em_px);

}  // namespace mathtex
