// Font files of the typesetter and the font sets it typesets with.
//
// The program ships six DejaVu files in its data folder, `fonts/ttf` (copied
// from the system's DejaVu packages at build and install time).  Before any
// drawing they are registered with fontconfig, so text drawn by family name
// gets the shipped files; the typesetter itself always opens its faces by
// file name.  A missing regular DejaVu file is a start-up error.
//
// Font sets:
//   "stixsans", "dejavusans" -> DejaVu Sans (bold: DejaVu Sans Bold)
//   "stix" and the serif set of standalone images -> STIX General when the
//       fonts-stix files are installed, else DejaVu Serif; glyphs missing
//       there come from DejaVu Sans.
// A character that no face of the set has (Chinese or Japanese in a title)
// comes from fontconfig's fallback for the set's face, the one the rest of
// the program's text takes (platform::gfx::fallback_face).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace mathtex {

inline constexpr std::array<std::string_view, 6> BUNDLED_FONTS{
    "DejaVuSerif.ttf",       "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
    "DejaVuSans.ttf",        "DejaVuSans-Bold.ttf",  "DejaVuSans-Oblique.ttf",
};

// The typesetter's data folder: the first of <executable folder>/data,
// <executable folder>/../share/quorvane and the build tree's data folder
// that holds fonts/ttf/DejaVuSans.ttf.  Empty when none does.
std::filesystem::path data_folder();

// <data folder>/fonts/ttf/<name>; empty when there is no data folder.
std::filesystem::path bundled_font(std::string_view name);

// Registers every shipped font file with fontconfig (once per process).
// Throws std::runtime_error naming the files when DejaVuSans.ttf or
// DejaVuSerif.ttf is missing.
void register_bundled_fonts();

enum class FontSet { StixSans, Stix, DejaVuSans, Serif };

// "stixsans", "stix", "dejavusans", "serif"; nullopt for other names.
std::optional<FontSet> font_set_named(std::string_view name);

struct GlyphMetrics {
    // In em: advance width, ink left bearing, ink top above the baseline,
    // ink bottom below it (negative when the ink is above the baseline),
    // ink right edge.
    double advance = 0.0;
    double ink_left = 0.0;
    double ink_right = 0.0;
    double ink_top = 0.0;
    double ink_bottom = 0.0;
    bool has_ink = false;
};

// One font file.
class Face {
public:
    explicit Face(const std::filesystem::path& file, int index = 0);
    const std::filesystem::path& file() const { return file_; }
    // The face's family name and style, as its file gives them.
    const std::string& family() const { return family_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    cairo_font_face_t* cairo_face() const { return face_; }
    // Glyph index of a code point, 0 when the face has none.
    unsigned glyph(char32_t cp) const;
    GlyphMetrics metrics(unsigned glyph) const;

private:
    std::filesystem::path file_;
    std::string family_;
    bool bold_ = false;
    bool italic_ = false;
    cairo_font_face_t* face_ = nullptr;
    cairo_scaled_font_t* reference_ = nullptr;  // at 1000 px: metrics in milli-em
};

struct Faces {
    const Face* regular = nullptr;
    const Face* bold = nullptr;
    // Tried in order for a glyph the face lacks.
    std::vector<const Face*> fallback_regular;
    std::vector<const Face*> fallback_bold;
    // Height of the maths axis (centre of the minus sign) in em.
    double axis = 0.25;
    // Advance of the space character in em.
    double space = 0.3;
};

// The faces of a set, loaded once for the process.  Throws
// std::runtime_error when a file of the set is missing or unreadable.
const Faces& faces(FontSet set);

// The face and glyph of `cp`: `face` itself, else the first of `fallbacks`
// that has it, else the face fontconfig's fallback for `face` gives.  A
// glyph of 0 when no installed face has the character.
std::pair<const Face*, unsigned> face_with(const Face* face, const std::vector<const Face*>& fallbacks,
                                           char32_t cp);

}  // namespace mathtex
