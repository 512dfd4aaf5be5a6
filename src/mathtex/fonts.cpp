#include "mathtex/fonts.hpp"

#include "platform/gfx/truetype.hpp"
#include "platform/os/os.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace mathtex {

namespace fs = std::filesystem;

namespace {

fs::path find_data_folder() {
    return platform::os::data_folder_holding(fs::path("fonts") / "ttf" / "DejaVuSans.ttf");
}

// STIX General from the system's fonts-stix package, looked up through
// fontconfig by family; empty when it is not installed.
fs::path stix_file(bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("STIXGeneral"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    fs::path path;
    if (match != nullptr) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        int weight = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(family)) == "STIXGeneral" &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
            (weight >= FC_WEIGHT_BOLD) == bold)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    return path;
}

const Face* face_for(const fs::path& file, int index = 0) {
    static std::mutex mutex;
    static auto* loaded = new std::map<std::pair<std::string, int>, std::unique_ptr<Face>>();
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(file.string(), index);
    auto it = loaded->find(key);
    if (it != loaded->end()) return it->second.get();
    auto face = std::make_unique<Face>(file, index);
    const Face* raw = face.get();
    loaded->emplace(key, std::move(face));
    return raw;
}

const Face* bundled(std::string_view name) {
    const fs::path file = bundled_font(name);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        throw std::runtime_error("font file missing from the program's data folder: " + std::string(name));
    return face_for(file);
}

void finish(Faces& f) {
    const GlyphMetrics minus = f.regular->metrics(f.regular->glyph(U'\u2212'));
    if (minus.has_ink) f.axis = (minus.ink_top - minus.ink_bottom) / 2.0;
    const unsigned space = f.regular->glyph(U' ');
    if (space != 0) f.space = f.regular->metrics(space).advance;
}

Faces load_set(FontSet set) {
    register_bundled_fonts();
    Faces f;
    const Face* sans = bundled("DejaVuSans.ttf");
    const Face* sans_bold = bundled("DejaVuSans-Bold.ttf");
    if (set == FontSet::StixSans || set == FontSet::DejaVuSans) {
        f.regular = sans;
        f.bold = sans_bold;
    } else {
        const fs::path stix = stix_file(false);
        const fs::path stix_bold = stix_file(true);
        if (!stix.empty() && !stix_bold.empty()) {
            f.regular = face_for(stix);
            f.bold = face_for(stix_bold);
        } else {
            f.regular = bundled("DejaVuSerif.ttf");
            f.bold = bundled("DejaVuSerif-Bold.ttf");
        }
        f.fallback_regular = {sans};
        f.fallback_bold = {sans_bold, sans};
    }
    finish(f);
    return f;
}

}  // namespace

fs::path data_folder() {
    static const fs::path folder = find_data_folder();
    return folder;
}

fs::path bundled_font(std::string_view name) {
    const fs::path folder = data_folder();
    if (folder.empty()) return {};
    return folder / "fonts" / "ttf" / fs::path(std::string(name));
}

void register_bundled_fonts() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        std::string missing;
        for (std::string_view name : BUNDLED_FONTS) {
            const fs::path file = bundled_font(name);
            std::error_code ec;
            const bool present = !file.empty() && fs::is_regular_file(file, ec);
            if (present) {
                FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
            } else if (name == "DejaVuSans.ttf" || name == "DejaVuSerif.ttf") {
                missing += (missing.empty() ? "" : ", ") + std::string(name);
            }
        }
        if (!missing.empty())
            failure = "The program's font files are missing (" + missing +
                      "); reinstall the program or run scripts/setup and rebuild.";
    });
    if (!failure.empty()) throw std::runtime_error(failure);
}

std::optional<FontSet> font_set_named(std::string_view name) {
    if (name == "stixsans") return FontSet::StixSans;
    if (name == "stix") return FontSet::Stix;
    if (name == "dejavusans") return FontSet::DejaVuSans;
    if (name == "serif") return FontSet::Serif;
    return std::nullopt;
}

Face::Face(const fs::path& file, int index) : file_(file) {
    face_ = platform::gfx::font_face_for_file(file, index);
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, 1000, 1000);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    reference_ = cairo_scaled_font_create(face_, &m, &ctm, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(reference_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot load font " + file.string());
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(reference_)) {
        if (ft->family_name != nullptr) family_ = ft->family_name;
        bold_ = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        italic_ = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        cairo_ft_scaled_font_unlock_face(reference_);
    }
}

unsigned Face::glyph(char32_t cp) const {
    FT_Face ft = cairo_ft_scaled_font_lock_face(reference_);
    if (ft == nullptr) return 0;
    const unsigned index = FT_Get_Char_Index(ft, static_cast<FT_ULong>(cp));
    cairo_ft_scaled_font_unlock_face(reference_);
    return index;
}

GlyphMetrics Face::metrics(unsigned glyph) const {
    cairo_glyph_t g{glyph, 0.0, 0.0};
    cairo_text_extents_t te;
    cairo_scaled_font_glyph_extents(reference_, &g, 1, &te);
    GlyphMetrics m;
    m.advance = te.x_advance / 1000.0;
    m.has_ink = te.width > 0.0 || te.height > 0.0;
    if (m.has_ink) {
        m.ink_left = te.x_bearing / 1000.0;
        m.ink_right = (te.x_bearing + te.width) / 1000.0;
        m.ink_top = -te.y_bearing / 1000.0;
        m.ink_bottom = (te.y_bearing + te.height) / 1000.0;
    }
    return m;
}

std::pair<const Face*, unsigned> face_with(const Face* face, const std::vector<const Face*>& fallbacks,
                                           char32_t cp) {
    if (const unsigned g = face->glyph(cp); g != 0) return {face, g};
    for (const Face* other : fallbacks)
        if (const unsigned g = other->glyph(cp); g != 0) return {other, g};
    const auto found = platform::gfx::fallback_face(face->family(), face->bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR,
                                                    face->italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, cp);
    if (!found) return {face, 0};
    try {
        const Face* other = face_for(found->file, found->index);
        if (const unsigned g = other->glyph(cp); g != 0) return {other, g};
    } catch (const std::exception&) {
        // A listed file that cannot be opened: no face has the character.
    }
    return {face, 0};
}

const Faces& faces(FontSet set) {
    static std::mutex mutex;
    static auto* cache = new std::map<FontSet, Faces>();
    std::lock_guard lock(mutex);
    auto it = cache->find(set);
    if (it != cache->end()) return it->second;
    Faces loaded = load_set(set);
    return cache->emplace(set, std::move(loaded)).first->second;
}

}  // namespace mathtex
