// TrueType/OpenType fonts loaded from a given file at a size in pixels, for
// text placed by the font's own metrics (ascender and descender lines) on
// RGB images.  Hinting is off (outlines and metrics), so advances scale
// linearly with the size.  A character the file lacks (Chinese or Japanese
// in a Latin face) comes from the font that fontconfig's fallback for the
// face's family, weight and slant gives for it, the fallback Pango's text
// takes, at the same size and on the same baseline.  A font is immutable and
// may be shared by threads: Cairo locks its face internally, and every Cairo
// font that text is measured or drawn with is held for the process
// (hold_scaled_font).
//
//     auto f = TrueTypeFont::load("/…/DejaVuSans.ttf", 16);
//     f->draw(page, x + 624, y, "(3)", Rgb8{15, 23, 42}, "rm");
#pragma once

#include "platform/gfx/rgb_image.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _FcCharSet FcCharSet;

namespace platform::gfx {

class Image;

// One face of a font file (a collection such as a .ttc holds several).
struct FontFileFace {
    std::filesystem::path file;
    int index = 0;
    bool operator==(const FontFileFace&) const = default;
};

// The face that fontconfig's fallback for `family` at `weight` and `slant`
// (fontconfig's FC_WEIGHT and FC_SLANT values) gives for the character
// `cp`: the first face of its sorted list that has it; nullopt when no
// installed face has it.  Looked up once per family, style and character.
std::optional<FontFileFace> fallback_face(const std::string& family, int weight, int slant, char32_t cp);

class TrueTypeFont {
public:
    // Face `index` of `file` at `size_px` pixels per em.  Throws
    // core::ValueError when the file cannot be read as a font or the size
    // is not positive.
    static std::shared_ptr<const TrueTypeFont> load(const std::filesystem::path& file, double size_px,
                                                    int index = 0);
    // The font fontconfig chooses for the generic family "sans-serif".
    static std::shared_ptr<const TrueTypeFont> default_font(double size_px);
    // The file of the font fontconfig chooses for a pattern in its name form
    // ("DejaVu Sans:weight=bold:slant=italic"); empty when it gives none.
    static std::string matching_file(const std::string& fontconfig_name);

    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    const std::filesystem::path& file() const { return file_; }
    double size_px() const { return size_; }
    // The face's family name ("DejaVu Serif"), as fontconfig knows it.
    const std::string& family() const { return family_; }
    // Distances of the ascender and descender lines from the baseline,
    // both positive (the face's horizontal header values).
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // Advance length of `text` (UTF-8) in pixels, fallback glyphs included.
    double advance(std::string_view text) const;
    // Whether the face itself has the character.
    bool has_char(char32_t cp) const;
    // The font a character is drawn with: this one, or the fallback font at
    // the same size when this face lacks it (this one when none has it).
    const TrueTypeFont& font_for(char32_t cp) const;

    // Draws `text` so that `anchor` lies at (x, y).  The anchor is two
    // letters: horizontal "l" (left end), "m" (middle of the advance), "r"
    // (right end); vertical "a" (ascender line), "m" (halfway between the
    // ascender and descender lines), "s" (baseline), "d" (descender line).
    // Throws core::ValueError for any other anchor.
    void draw(RgbImage& image, double x, double y, std::string_view text, Rgb8 colour,
              std::string_view anchor = "la") const;
    // The same on an image with transparency (premultiplied ARGB32); the
    // glyphs are composited over what is there.
    void draw(Image& image, double x, double y, std::string_view text, Rgb8 colour,
              std::string_view anchor = "la") const;
    // Where `text` placed by `anchor` at (x, y) starts: its left end and its
    // baseline.  Throws core::ValueError for an anchor outside the list.
    std::pair<double, double> origin(double x, double y, std::string_view text, std::string_view anchor) const;
    // Draws `text` on `cr` (in its current transform and source) from its
    // left end at (left, baseline), each run of characters with the font
    // that has them.  The context's font is left as it was.
    void show(cairo_t* cr, double left, double baseline, std::string_view text) const;

    cairo_scaled_font_t* scaled_font() const { return scaled_; }

private:
    // A stretch of `text` drawn with one font.
    struct Run {
        const TrueTypeFont* font;
        std::string_view text;
    };
    std::vector<Run> runs(std::string_view text) const;
    double own_advance(std::string_view text) const;

    TrueTypeFont() = default;
    std::filesystem::path file_;
    int index_ = 0;
    std::string family_;
    int weight_ = 0;
    int slant_ = 0;
    double size_ = 0.0;
    double ascent_ = 0.0;
    double descent_ = 0.0;
    cairo_font_face_t* face_ = nullptr;
    cairo_scaled_font_t* scaled_ = nullptr;
    FcCharSet* chars_ = nullptr;
    // The fallback fonts at this size (by file and face), and the font each
    // character looked up so far is drawn with.
    mutable std::mutex fallback_mutex_;
    mutable std::map<std::pair<std::string, int>, std::shared_ptr<const TrueTypeFont>> fallbacks_;
    mutable std::map<char32_t, const TrueTypeFont*> font_of_char_;
};

// Cairo's font face for face `index` of `file`, created once per face for
// the life of the process over a FreeType face opened from the file itself
// (never a same-named installed font) and open till the process ends, so
// that no thread's measure or drawing closes it under another's.  Throws
// core::ValueError when the file is not a readable font.
cairo_font_face_t* font_face_for_file(const std::filesystem::path& file, int index = 0);

// Keeps a reference to `font` for the rest of the process (once per font).
// Cairo 1.16 lets a scaled font's last reference go before it takes the
// lock of its font map, so a thread that takes up the same font from the
// map at that moment draws with a font being destroyed (an abort or a
// double free).  Cairo lets references go by itself, too: its most
// recently used slot lets the previous font go whenever another is asked
// for, and a cairo_t drawing on an image keeps a scaled font of its own
// (the image's options round glyph positions).  A font held here never
// comes to its last reference, so threads may take it up at any time.
// What is held is one small record per face, size and turn used; the
// glyphs stay in Cairo's own bounded cache.
void hold_scaled_font(cairo_scaled_font_t* font);
// The scaled font `cr` draws text with now (as cairo_get_scaled_font),
// held as by hold_scaled_font.  Call it before drawing text on a context
// that worker threads may also draw the same font on.
cairo_scaled_font_t* hold_drawing_font(cairo_t* cr);
// The Cairo fonts of every run of `layout` (laid out by this call if it is
// not yet), held as by hold_scaled_font.  Each thread has Pango fonts of
// its own, but they share their Cairo fonts, which a thread's Pango fonts
// let go when it ends or drops them from its caches.  Given `drawn_on`,
// also the fonts that context will draw those runs with (Pango draws each
// run on a saved state of the context, which lets its font go right after).
// Call it once the layout has its text, font and width, before it is drawn
// (and with `drawn_on` in the transform it will be drawn in).
void hold_layout_fonts(PangoLayout* layout, cairo_t* drawn_on = nullptr);

}  // namespace platform::gfx
