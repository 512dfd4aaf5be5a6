#include "platform/gfx/truetype.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace platform::gfx {

namespace {

std::mutex& faces_mutex() {
    static std::mutex m;
    return m;
}

// Faces live for the whole process: fonts are shared by every image.
std::map<std::string, cairo_font_face_t*>& faces() {
    static auto* map = new std::map<std::string, cairo_font_face_t*>();
    return *map;
}

cairo_font_options_t* unhinted_options() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    return options;
}

}  // namespace

void hold_scaled_font(cairo_scaled_font_t* font) {
    if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return;
    // What this thread knows is held already (held fonts are never freed,
    // so their addresses stay theirs).
    thread_local const cairo_scaled_font_t* last = nullptr;
    thread_local std::unordered_set<const cairo_scaled_font_t*> known;
    if (font == last) return;
    if (known.contains(font)) {
        last = font;
        return;
    }
    static std::mutex mutex;
    static auto* held = new std::unordered_set<const cairo_scaled_font_t*>();
    {
        std::lock_guard lock(mutex);
        if (held->insert(font).second) cairo_scaled_font_reference(font);
    }
    known.insert(font);
    last = font;
}

cairo_scaled_font_t* hold_drawing_font(cairo_t* cr) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    hold_scaled_font(font);
    return font;
}

void hold_layout_fonts(PangoLayout* layout, cairo_t* drawn_on) {
    PangoLayoutIter* runs = pango_layout_get_iter(layout);
    do {
        const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs);
        if (run == nullptr || run->item == nullptr || !PANGO_IS_CAIRO_FONT(run->item->analysis.font)) continue;
        cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
        hold_scaled_font(font);
        if (drawn_on == nullptr || font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
            continue;
        // As Pango draws the run: its font set on a saved state.
        cairo_save(drawn_on);
        cairo_set_scaled_font(drawn_on, font);
        hold_drawing_font(drawn_on);
        cairo_restore(drawn_on);
    } while (pango_layout_iter_next_run(runs));
    pango_layout_iter_free(runs);
}

cairo_font_face_t* font_face_for_file(const std::filesystem::path& file) {
    const std::string key = file.string();
    std::lock_guard lock(faces_mutex());
    auto it = faces().find(key);
    if (it != faces().end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw core::ValueError("font file not found: " + key);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(key.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        throw core::ValueError("cannot load font: " + key);
    }
    // Probe once: a file that FreeType cannot open shows as an error here.
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, 16, 16);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = unhinted_options();
    cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &m, &ctm, options);
    cairo_font_options_destroy(options);
    const bool ok = cairo_scaled_font_status(probe) == CAIRO_STATUS_SUCCESS &&
                    cairo_ft_scaled_font_lock_face(probe) != nullptr;
    if (ok) {
        cairo_ft_scaled_font_unlock_face(probe);
        hold_scaled_font(probe);  // the same font as a 16 px TrueTypeFont's
    }
    cairo_scaled_font_destroy(probe);
    if (!ok) {
        cairo_font_face_destroy(face);
        throw core::ValueError("cannot load font: " + key);
    }
    faces().emplace(key, face);
    return face;
}

std::shared_ptr<const TrueTypeFont> TrueTypeFont::load(const std::filesystem::path& file, double size_px) {
    if (!std::isfinite(size_px) || size_px <= 0.0) throw core::ValueError("font size must be a positive number");
    cairo_font_face_t* face = font_face_for_file(file);
    std::shared_ptr<TrueTypeFont> f(new TrueTypeFont());
    f->file_ = file;
    f->size_ = size_px;
    f->face_ = cairo_font_face_reference(face);
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, size_px, size_px);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = unhinted_options();
    f->scaled_ = cairo_scaled_font_create(face, &m, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(f->scaled_) != CAIRO_STATUS_SUCCESS)
        throw core::ValueError("cannot load font: " + file.string());
    hold_scaled_font(f->scaled_);
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(f->scaled_)) {
        if (ft->family_name != nullptr) f->family_ = ft->family_name;
        cairo_ft_scaled_font_unlock_face(f->scaled_);
    }
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(f->scaled_, &fe);
    f->ascent_ = fe.ascent;
    f->descent_ = fe.descent;
    return f;
}

std::string TrueTypeFont::matching_file(const std::string& fontconfig_name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(fontconfig_name.c_str()));
    if (pattern == nullptr) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string path;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match != nullptr) FcPatternDestroy(match);
    return path;
}

std::shared_ptr<const TrueTypeFont> TrueTypeFont::default_font(double size_px) {
    const std::string path = matching_file("sans-serif");
    if (path.empty()) throw std::runtime_error("no default font is installed");
    return load(path, size_px);
}

TrueTypeFont::~TrueTypeFont() {
    if (scaled_ != nullptr) cairo_scaled_font_destroy(scaled_);
    if (face_ != nullptr) cairo_font_face_destroy(face_);
}

double TrueTypeFont::advance(std::string_view text) const {
    if (text.empty()) return 0.0;
    const std::string s(text);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(scaled_, s.c_str(), &te);
    return te.x_advance;
}

std::pair<double, double> TrueTypeFont::origin(double x, double y, std::string_view text,
                                              std::string_view anchor) const {
    if (anchor.size() != 2) throw core::ValueError("invalid text anchor");
    double left = x;
    switch (anchor[0]) {
    case 'l': break;
    case 'm': left = x - advance(text) / 2.0; break;
    case 'r': left = x - advance(text); break;
    default: throw core::ValueError("invalid text anchor");
    }
    double baseline = y;
    switch (anchor[1]) {
    case 'a': baseline = y + ascent_; break;
    case 'm': baseline = y + (ascent_ - descent_) / 2.0; break;
    case 's': break;
    case 'd': baseline = y - descent_; break;
    default: throw core::ValueError("invalid text anchor");
    }
    return {left, baseline};
}

namespace {

void show_text(cairo_surface_t* surface, cairo_scaled_font_t* scaled, double left, double baseline,
               std::string_view text, Rgb8 colour) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_scaled_font(cr, scaled);
    hold_drawing_font(cr);
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    const std::string s(text);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, left, baseline, s.data(), static_cast<int>(s.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
        cairo_show_glyphs(cr, glyphs, count);
        cairo_glyph_free(glyphs);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

}  // namespace

void TrueTypeFont::draw(RgbImage& image, double x, double y, std::string_view text, Rgb8 colour,
                        std::string_view anchor) const {
    const auto [left, baseline] = origin(x, y, text, anchor);
    if (text.empty() || image.width() == 0 || image.height() == 0) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.words()), CAIRO_FORMAT_RGB24, image.width(), image.height(),
        image.width() * 4);
    show_text(surface, scaled_, left, baseline, text, colour);
    cairo_surface_destroy(surface);
}

void TrueTypeFont::draw(Image& image, double x, double y, std::string_view text, Rgb8 colour,
                        std::string_view anchor) const {
    const auto [left, baseline] = origin(x, y, text, anchor);
    if (text.empty() || image.width() == 0 || image.height() == 0) return;
    show_text(image.surface(), scaled_, left, baseline, text, colour);
}

}  // namespace platform::gfx
