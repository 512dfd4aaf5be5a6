#include "platform/gfx/truetype.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

namespace platform::gfx {

namespace {

std::mutex& faces_mutex() {
    static std::mutex m;
    return m;
}

// The FreeType library the faces are opened with (under faces_mutex, as
// FreeType asks of a library's faces being opened).
FT_Library ft_library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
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

cairo_font_face_t* font_face_for_file(const std::filesystem::path& file, int index) {
    const std::string name = file.string();
    const std::string key = index == 0 ? name : name + "#" + std::to_string(index);
    std::lock_guard lock(faces_mutex());
    auto it = faces().find(key);
    if (it != faces().end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw core::ValueError("font file not found: " + name);
    // The face is opened here and kept open for the process.  A face Cairo
    // opens itself from a file (as for a fontconfig pattern) may be closed
    // by Cairo whenever more than a few such faces are open, to open
    // another, and Cairo 1.16 can close it that way while another thread
    // has just taken it up to measure or draw with: a crash.  Cairo never
    // closes a face it was given, and reaches it only under the face's own
    // lock.  The load flags are those Cairo takes from a pattern that
    // names only the file (bitmaps left out).
    FT_Library library = ft_library();
    FT_Face ft = nullptr;
    if (library == nullptr || FT_New_Face(library, name.c_str(), index, &ft) != 0)
        throw core::ValueError("cannot load font: " + key);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_BITMAP);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft);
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
        // (Its FreeType face stays open: Cairo may keep the probe a while.)
        cairo_font_face_destroy(face);
        throw core::ValueError("cannot load font: " + key);
    }
    faces().emplace(key, face);
    return face;
}

namespace {

// fontconfig's sorted fallback list for a family and style, made once for
// the process (as Pango sorts the fonts for a description).
const FcFontSet* sorted_fonts(const std::string& family, int weight, int slant) {
    static std::mutex mutex;
    static auto* sets = new std::map<std::tuple<std::string, int, int>, FcFontSet*>();
    std::lock_guard lock(mutex);
    const auto key = std::make_tuple(family, weight, slant);
    if (auto it = sets->find(key); it != sets->end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    sets->emplace(key, set);
    return set;
}

// What fontconfig knows of one face: its characters, family and style.
struct FaceInfo {
    FcCharSet* chars = nullptr;  // held for the process
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// Read once per face: from fontconfig's own cache of the installed and
// registered fonts, else from the file itself.
const FaceInfo& face_info(const std::filesystem::path& file, int index) {
    static std::mutex mutex;
    static auto* known = new std::map<std::pair<std::string, int>, FaceInfo>();
    const auto key = std::make_pair(file.string(), index);
    std::lock_guard lock(mutex);
    if (auto it = known->find(key); it != known->end()) return it->second;
    FaceInfo info;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(key.first.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcObjectSet* wanted = FcObjectSetBuild(FC_CHARSET, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* listed = FcFontList(nullptr, pattern, wanted);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    FcPattern* seen = listed != nullptr && listed->nfont > 0 ? listed->fonts[0] : nullptr;
    FcPattern* queried = nullptr;
    if (seen == nullptr) {
        int count = 0;
        queried = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(key.first.c_str()), index, nullptr, &count);
        seen = queried;
    }
    if (seen != nullptr) {
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(seen, FC_CHARSET, 0, &chars) == FcResultMatch) info.chars = FcCharSetCopy(chars);
        FcChar8* family = nullptr;
        if (FcPatternGetString(seen, FC_FAMILY, 0, &family) == FcResultMatch)
            info.family = reinterpret_cast<const char*>(family);
        if (FcPatternGetInteger(seen, FC_WEIGHT, 0, &info.weight) != FcResultMatch) info.weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(seen, FC_SLANT, 0, &info.slant) != FcResultMatch) info.slant = FC_SLANT_ROMAN;
    }
    if (queried != nullptr) FcPatternDestroy(queried);
    if (listed != nullptr) FcFontSetDestroy(listed);
    return known->emplace(key, std::move(info)).first->second;
}

}  // namespace

std::optional<FontFileFace> fallback_face(const std::string& family, int weight, int slant, char32_t cp) {
    static std::mutex mutex;
    static auto* found = new std::map<std::tuple<std::string, int, int, char32_t>, std::optional<FontFileFace>>();
    const auto key = std::make_tuple(family, weight, slant, cp);
    {
        std::lock_guard lock(mutex);
        if (auto it = found->find(key); it != found->end()) return it->second;
    }
    std::optional<FontFileFace> face;
    if (const FcFontSet* set = sorted_fonts(family, weight, slant)) {
        for (int k = 0; k < set->nfont && !face; ++k) {
            FcCharSet* chars = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(set->fonts[k], FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, static_cast<FcChar32>(cp)) ||
                FcPatternGetString(set->fonts[k], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            if (FcPatternGetInteger(set->fonts[k], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            face = FontFileFace{reinterpret_cast<const char*>(file), index};
        }
    }
    std::lock_guard lock(mutex);
    found->emplace(key, face);
    return face;
}

std::shared_ptr<const TrueTypeFont> TrueTypeFont::load(const std::filesystem::path& file, double size_px,
                                                      int index) {
    if (!std::isfinite(size_px) || size_px <= 0.0) throw core::ValueError("font size must be a positive number");
    cairo_font_face_t* face = font_face_for_file(file, index);
    std::shared_ptr<TrueTypeFont> f(new TrueTypeFont());
    f->file_ = file;
    f->index_ = index;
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
    // The face's own characters and style, as fontconfig sees them.
    const FaceInfo& info = face_info(file, index);
    if (info.chars != nullptr) f->chars_ = FcCharSetCopy(info.chars);
    if (!info.family.empty()) f->family_ = info.family;
    f->weight_ = info.weight;
    f->slant_ = info.slant;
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
    if (chars_ != nullptr) FcCharSetDestroy(chars_);
    if (scaled_ != nullptr) cairo_scaled_font_destroy(scaled_);
    if (face_ != nullptr) cairo_font_face_destroy(face_);
}

bool TrueTypeFont::has_char(char32_t cp) const {
    return chars_ != nullptr && FcCharSetHasChar(chars_, static_cast<FcChar32>(cp));
}

const TrueTypeFont& TrueTypeFont::font_for(char32_t cp) const {
    // Characters drawn without ink of their own stay with this font.
    if (cp < 0x20 || has_char(cp)) return *this;
    std::lock_guard lock(fallback_mutex_);
    if (auto it = font_of_char_.find(cp); it != font_of_char_.end()) return *it->second;
    const TrueTypeFont* font = this;
    if (const auto face = fallback_face(family_, weight_, slant_, cp);
        face && !(face->file == file_ && face->index == index_)) {
        const auto key = std::make_pair(face->file.string(), face->index);
        auto it = fallbacks_.find(key);
        if (it == fallbacks_.end()) {
            std::shared_ptr<const TrueTypeFont> loaded;
            try {
                loaded = load(face->file, size_, face->index);
            } catch (const core::ValueError&) {
                // A listed file that cannot be opened: the character stays here.
            }
            it = fallbacks_.emplace(key, std::move(loaded)).first;
        }
        if (it->second) font = it->second.get();
    }
    font_of_char_.emplace(cp, font);
    return *font;
}

std::vector<TrueTypeFont::Run> TrueTypeFont::runs(std::string_view text) const {
    std::vector<Run> out;
    std::size_t at = 0;
    bool joins = false;  // whether the next character may join the last run
    while (at < text.size()) {
        FcChar32 cp = 0;
        const int length = FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(text.data() + at), &cp,
                                        static_cast<int>(text.size() - at));
        if (length <= 0) {
            // A byte that starts no character (a text cut inside one) is
            // left out: Cairo refuses such text, and a font it was measured
            // with would stay broken for every later text.
            ++at;
            joins = false;
            continue;
        }
        const TrueTypeFont* font = &font_for(cp);
        if (joins && out.back().font == font)
            out.back().text = text.substr(out.back().text.data() - text.data(), out.back().text.size() + length);
        else
            out.push_back({font, text.substr(at, static_cast<std::size_t>(length))});
        joins = true;
        at += static_cast<std::size_t>(length);
    }
    return out;
}

double TrueTypeFont::own_advance(std::string_view text) const {
    if (text.empty()) return 0.0;
    const std::string s(text);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(scaled_, s.c_str(), &te);
    return te.x_advance;
}

double TrueTypeFont::advance(std::string_view text) const {
    double sum = 0.0;
    for (const Run& run : runs(text)) sum += run.font->own_advance(run.text);
    return sum;
}

void TrueTypeFont::show(cairo_t* cr, double left, double baseline, std::string_view text) const {
    cairo_save(cr);
    double x = left;
    for (const Run& run : runs(text)) {
        const std::string s(run.text);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(run.font->scaled_, x, baseline, s.data(), static_cast<int>(s.size()),
                                             &glyphs, &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
            cairo_set_scaled_font(cr, run.font->scaled_);
            hold_drawing_font(cr);
            cairo_show_glyphs(cr, glyphs, count);
            cairo_glyph_free(glyphs);
        }
        x += run.font->own_advance(run.text);
    }
    cairo_restore(cr);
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

void show_text(cairo_surface_t* surface, const TrueTypeFont& font, double left, double baseline,
               std::string_view text, Rgb8 colour) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    font.show(cr, left, baseline, text);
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
    show_text(surface, *this, left, baseline, text, colour);
    cairo_surface_destroy(surface);
}

void TrueTypeFont::draw(Image& image, double x, double y, std::string_view text, Rgb8 colour,
                        std::string_view anchor) const {
    const auto [left, baseline] = origin(x, y, text, anchor);
    if (text.empty() || image.width() == 0 || image.height() == 0) return;
    show_text(image.surface(), *this, left, baseline, text, colour);
}

}  // namespace platform::gfx
