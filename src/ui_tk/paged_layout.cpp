#include "ui_tk/paged_layout.hpp"

#include "core/numtext.hpp"
#include "mathtex/typeset.hpp"
#include "platform/gfx/resample.hpp"
#include "ui_tk/fonts.hpp"
#include "ui_tk/lru_cache.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <optional>
#include <span>
#include <tuple>

namespace ui_tk::paged_layout {

namespace {

constexpr std::size_t CACHE_SIZE = 2048;
constexpr double LINE_HEIGHT = 64.0;  // per line of an equation, at scale 1
constexpr double EQUATION_GAP = 6.0;
constexpr double GROUP_BOTTOM = 4.0;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string collapse_backslashes(std::string_view tex) { return replace_all(std::string(tex), "\\\\", "\\"); }

using Key = std::tuple<std::string, double, double, std::string>;

LruCache<Key, ImagePtr>& cache() {
    static auto* c = new LruCache<Key, ImagePtr>(CACHE_SIZE);
    return *c;
}

// Images larger than LARGE_BYTES (a long equation at an export's scale
// takes a megabyte or more) are kept in a cache of their own with room for
// few, so the cache's memory stays bounded (some 130 MB for the small
// ones, a few dozen large) however long the equations of a document.
constexpr std::size_t LARGE_BYTES = 64 * 1024;
constexpr std::size_t LARGE_CACHE_SIZE = 48;
LruCache<Key, ImagePtr>& large_cache() {
    static auto* c = new LruCache<Key, ImagePtr>(LARGE_CACHE_SIZE);
    return *c;
}

std::size_t image_bytes(const ImagePtr& image) {
    return image ? 4 * static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height()) : 0;
}

std::optional<ImagePtr> cached(const Key& key) {
    if (auto hit = cache().get(key)) return hit;
    return large_cache().get(key);
}

// Guards the cache, which threads typesetting at once share.
std::mutex& cache_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

// A letter, a digit or another numeric character.
bool alnum(char32_t c) {
    const gunichar u = static_cast<gunichar>(c);
    if (g_unichar_isalpha(u)) return true;
    switch (g_unichar_type(u)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
    }
}

bool space(char32_t c) { return g_unichar_isspace(static_cast<gunichar>(c)) != 0; }

std::string trimmed(const std::u32string& text, std::size_t from, std::size_t to) {
    while (from < to && space(text[from])) ++from;
    while (to > from && space(text[to - 1])) --to;
    return detail::utf8(std::u32string_view(text).substr(from, to - from));
}

}  // namespace

namespace detail {

std::u32string code_points(std::string_view text) {
    std::u32string out;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(end - p));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out.push_back(U'\uFFFD');
            ++p;
            continue;
        }
        out.push_back(static_cast<char32_t>(c));
        p = g_utf8_next_char(p);
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        char buf[6];
        const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string unicode(std::string_view src) {
    std::string text(src);
    for (const auto& [from, to] : UNICODE_TABLE) text = replace_all(std::move(text), from, to);
    for (std::string_view mark : {"{", "}", "\\", "_", "^"}) text = replace_all(std::move(text), mark, "");
    return text;
}

EquationSize text_image_size(std::string_view text, double scale) {
    const auto font = fonts::font(std::trunc(12 * PT * scale));
    // A text wider than the widest image there is (a check summing every
    // load of a large frame) is cut off at its end; an equation block
    // breaks such a line into terms anyway.
    constexpr double WIDEST = 32767;
    const int width = static_cast<int>(std::trunc(std::min(font->advance(text) + 4, WIDEST)));
    // At least one row, even at scales below 1/18.
    const int height = std::max(1, static_cast<int>(std::trunc(18 * scale)));
    return {width, height, 1};
}

Image text_image(std::string_view text, double scale) {
    const EquationSize size = text_image_size(text, scale);
    Image image(size.width, size.height);
    fonts::font(std::trunc(12 * PT * scale))->draw(image, 0, 0, text, INK, "la");
    return image;
}

namespace {

// The first place at or after `from` (before `to`) that is not white space
// or a spacing command (backslash and space, "\,", "\;", "\:", "\quad",
// "\qquad").
std::size_t past_spacing(const std::u32string& s, std::size_t from, std::size_t to) {
    for (;;) {
        while (from < to && space(s[from])) ++from;
        if (from + 1 >= to || s[from] != U'\\') return from;
        const char32_t next = s[from + 1];
        if (next == U' ' || next == U',' || next == U';' || next == U':') {
            from += 2;
            continue;
        }
        std::size_t end = from + 1;
        while (end < to && s[end] < 0x80 && std::isalpha(static_cast<int>(s[end]))) ++end;
        const std::u32string_view name = std::u32string_view(s).substr(from + 1, end - from - 1);
        if (name != U"quad" && name != U"qquad") return from;
        from = end;
    }
}

}  // namespace

std::string line_start(const std::string& term) {
    const std::u32string s = code_points(term);
    return trimmed(s, past_spacing(s, 0, s.size()), s.size());
}

std::vector<std::string> terms(std::string_view tex) {
    const std::u32string s = code_points(tex);
    int depth = 0;
    bool have_prev = false;
    char32_t prev = 0;
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char32_t ch = s[k];
        // A Macaulay bracket is a bracket too: "\langle x - 8.00 \rangle".
        const std::u32string_view rest = std::u32string_view(s).substr(k);
        if (ch == U'{' || ch == U'(' || ch == U'[' || ch == U'\u27E8' || rest.starts_with(U"\\langle")) {
            ++depth;
        } else if (ch == U'}' || ch == U')' || ch == U']' || ch == U'\u27E9' || rest.starts_with(U"\\rangle")) {
            --depth;
        } else if ((ch == U'+' || ch == U'-') && depth == 0 && k > 0 && have_prev &&
                   (alnum(prev) || prev == U')' || prev == U'}' || prev == U']' || prev == U'.')) {
            cuts.push_back(k);
        } else if (ch == U',' && depth == 0 && (k == 0 || s[k - 1] != U'\\') && past_spacing(s, k + 1, s.size()) < s.size()) {
            // A list ("at A = 6.00, at B = 3.00") breaks after its commas
            // (a thin space's comma is none).
            cuts.push_back(k + 1);
        }
        if (!space(ch)) {
            prev = ch;
            have_prev = true;
        }
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    cuts.push_back(s.size());
    for (std::size_t cut : cuts) {
        std::string piece = trimmed(s, start, cut);
        if (!piece.empty()) out.push_back(std::move(piece));
        start = cut;
    }
    return out;
}

namespace {

constexpr std::array<mathtex::FontSet, 3> FONT_SETS{mathtex::FontSet::StixSans, mathtex::FontSet::Stix,
                                                    mathtex::FontSet::DejaVuSans};

// The formula of `collapsed` (the markup with its doubled backslashes
// made single) as the typesetter reads it, or none where it does not
// parse: such markup fails in every font set.
std::optional<std::vector<mathtex::Atom>> formula_of(const std::string& collapsed) {
    std::string src = replace_all(collapsed, "\\frac", "\\dfrac");
    src = replace_all(std::move(src), "\\ddfrac", "\\dfrac");
    try {
        return mathtex::parse(src);
    } catch (const mathtex::TexError&) {
        return std::nullopt;
    }
}

mathtex::Options options_for(mathtex::FontSet set, double scale, double size_pt) {
    mathtex::Options options;
    options.font_set = set;
    options.size_pt = size_pt;
    options.dpi = 96.0 * scale;
    return options;
}

}  // namespace

ImagePtr typeset_equation(std::string_view tex, double scale, double size_pt, std::string_view color) {
    const std::string collapsed = collapse_backslashes(tex);
    if (const auto formula = formula_of(collapsed)) {
        for (const mathtex::FontSet set : FONT_SETS) {
            try {
                mathtex::Options options = options_for(set, scale, size_pt);
                options.color = platform::gfx::Color::from_hex(color);
                mathtex::Outcome outcome = mathtex::typeset(*formula, options);
                if (!outcome.ok()) continue;
                return std::make_shared<const Image>(platform::gfx::over_background(outcome.result->image));
            } catch (const std::exception&) {
                // This set cannot serve; the next one is tried.
            }
        }
    }
    return std::make_shared<const Image>(text_image(unicode(collapsed), scale));
}

EquationSize typeset_size(std::string_view tex, double scale, double size_pt) {
    const std::string collapsed = collapse_backslashes(tex);
    if (const auto formula = formula_of(collapsed)) {
        for (const mathtex::FontSet set : FONT_SETS) {
            if (const auto size = mathtex::measure(*formula, options_for(set, scale, size_pt)))
                return {size->width, size->height, 1};
        }
    }
    return text_image_size(unicode(collapsed), scale);
}

}  // namespace detail

ImagePtr equation_image(std::string_view tex, double scale, double size_pt, std::string_view color) {
    Key key{std::string(tex), scale, size_pt, std::string(color)};
    const bool cacheable = !std::isnan(scale) && !std::isnan(size_pt);  // NaN has no order
    if (cacheable) {
        std::lock_guard hold(cache_mutex());
        if (auto hit = cached(key)) return *hit;
    }
    // Under RENDER_LOCK where it is free or this thread's own; while a page
    // layout on another thread holds it (for minutes on a long document)
    // the typesetting does not wait: each one is self-contained.
    const std::unique_lock lock(RENDER_LOCK, std::try_to_lock);
    ImagePtr image = detail::typeset_equation(tex, scale, size_pt, color);
    if (cacheable) {
        // A thread that typeset the same equation meanwhile has put its
        // image first: every caller gets that one.
        std::lock_guard hold(cache_mutex());
        if (auto first = cached(key)) return *first;
        (image_bytes(image) > LARGE_BYTES ? large_cache() : cache()).put(key, image);
    }
    return image;
}

namespace {

using SizeKey = std::tuple<std::string, double, double>;

// The sizes of equations measured and not drawn: a few dozen bytes each
// besides the markup, so room for a whole large document's equations.
LruCache<SizeKey, detail::EquationSize>& size_cache() {
    static auto* c = new LruCache<SizeKey, detail::EquationSize>(1 << 15);
    return *c;
}

// The lines of `tex` broken before its top-level signs so that each is no
// wider than `max_w` (the continuation lines less their indent), each line
// measured by `width_of`; empty when `tex` is kept whole (it fits, it has
// one term, or its terms make one line anyway).  The image and the size of
// a broken equation are both found from these lines, so they agree.
template <typename WidthOf>
std::vector<std::string> block_lines(std::string_view tex, double scale, double max_w, const WidthOf& width_of) {
    if (width_of(tex) <= max_w) return {};
    const std::vector<std::string> parts = detail::terms(tex);
    if (parts.size() < 2) return {};
    const double cont = CONT_INDENT * scale;
    std::vector<std::string> lines;
    std::string cur = parts[0];
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string trial = cur + " " + parts[k];
        const double limit = lines.empty() ? max_w : max_w - cont;
        if (width_of(trial) <= limit) {
            cur = trial;
        } else {
            lines.push_back(cur);
            cur = detail::line_start(parts[k]);
        }
    }
    lines.push_back(cur);
    if (lines.size() == 1) return {};
    return lines;
}

// The size of the image that stacks `sizes` (one a line), the first line
// flush left and the others indented by CONT_INDENT·scale.
detail::EquationSize stacked_size(const std::vector<detail::EquationSize>& sizes, double scale) {
    const double cont = CONT_INDENT * scale;
    const int gap = static_cast<int>(std::trunc(LINE_GAP * scale));
    double widest = sizes[0].width;
    long long height = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (k > 0) widest = std::max(widest, sizes[k].width + cont);
        height += sizes[k].height + (k > 0 ? gap : 0);
    }
    return {std::max(1, static_cast<int>(std::trunc(widest))),
            std::max(1, static_cast<int>(std::min<long long>(height, 32767))), static_cast<int>(sizes.size())};
}

}  // namespace

namespace detail {

EquationSize equation_size(std::string_view tex, double scale, double size_pt) {
    const bool cacheable = !std::isnan(scale) && !std::isnan(size_pt);  // NaN has no order
    SizeKey key{std::string(tex), scale, size_pt};
    if (cacheable) {
        std::lock_guard hold(cache_mutex());
        // An image typeset already (in the default ink) tells its size.
        if (auto hit = cached(Key{std::get<0>(key), scale, size_pt, "#0f172a"})) return {(*hit)->width(), (*hit)->height(), 1};
        if (auto hit = size_cache().get(key)) return *hit;
    }
    const EquationSize size = typeset_size(tex, scale, size_pt);
    if (cacheable) {
        std::lock_guard hold(cache_mutex());
        size_cache().put(std::move(key), size);
    }
    return size;
}

EquationSize equation_block_size(std::string_view tex, double scale, double max_w, double size_pt) {
    const auto width_of = [&](std::string_view line) { return equation_size(line, scale, size_pt).width; };
    const std::vector<std::string> lines = block_lines(tex, scale, max_w, width_of);
    if (lines.empty()) return equation_size(tex, scale, size_pt);
    std::vector<EquationSize> sizes;
    for (const std::string& line : lines) sizes.push_back(equation_size(line, scale, size_pt));
    return stacked_size(sizes, scale);
}

}  // namespace detail

ImagePtr equation_block_image(std::string_view tex, double scale, double max_w, double size_pt) {
    // Lines are measured, not drawn, while they are tried.
    const auto width_of = [&](std::string_view line) { return detail::equation_size(line, scale, size_pt).width; };
    const std::vector<std::string> lines = block_lines(tex, scale, max_w, width_of);
    if (lines.empty()) return equation_image(tex, scale, size_pt);

    std::vector<ImagePtr> images;
    std::vector<detail::EquationSize> sizes;
    for (const std::string& line : lines) {
        images.push_back(equation_image(line, scale, size_pt));
        sizes.push_back({images.back()->width(), images.back()->height(), 1});
    }
    const detail::EquationSize size = stacked_size(sizes, scale);
    const int gap = static_cast<int>(std::trunc(LINE_GAP * scale));
    Image canvas(size.width, size.height);
    const int indent = static_cast<int>(std::trunc(CONT_INDENT * scale));
    int y = 0;
    for (std::size_t k = 0; k < images.size(); ++k) {
        platform::gfx::paste(canvas, *images[k], k == 0 ? 0 : indent, y);
        y += images[k]->height() + gap;
    }
    canvas.info["lines"] = static_cast<int>(lines.size());
    return std::make_shared<const Image>(std::move(canvas));
}

EquationGroup::EquationGroup(std::vector<solution::schema::Equation> equations, bool /*compact*/)
    : given_(std::make_shared<const std::vector<solution::schema::Equation>>(std::move(equations))), eqs_(*given_) {}

namespace {
bool numbered(const solution::schema::Equation& eq) { return eq.number.has_value() && *eq.number != 0; }
}  // namespace

namespace {

// The size an equation's image of `width` × `height` pixels and `lines`
// lines is drawn at in `room` pixels of width at scale s: shrunk (never
// enlarged) to fit that width and LINE_HEIGHT·s a line.
std::pair<int, int> fitted(int width, int height, int lines, double room, double s) {
    const int max_w = std::max(1, static_cast<int>(std::trunc(room)));
    const int max_h = std::max(1, static_cast<int>(std::trunc(LINE_HEIGHT * s * lines)));
    const double factor = std::min({1.0, static_cast<double>(max_w) / width, static_cast<double>(max_h) / height});
    if (factor >= 1.0) return {width, height};
    return {std::max(1, static_cast<int>(std::trunc(width * factor))),
            std::max(1, static_cast<int>(std::trunc(height * factor)))};
}

}  // namespace

std::vector<ImagePtr> EquationGroup::images(double s) const {
    const double avail = (CONTENT_W - INDENT) * s;
    std::vector<ImagePtr> out;
    for (const solution::schema::Equation& eq : eqs_) {
        const double room = numbered(eq) ? avail - NUMBER_W * s : avail;
        ImagePtr image = equation_image(eq.latex, s);
        if (image->width() > room) image = equation_block_image(eq.latex, s, room);
        const auto lines = image->info.find("lines");
        const int n = lines == image->info.end() ? 1 : lines->second;
        const auto [w, h] = fitted(image->width(), image->height(), n, room, s);
        if (w != image->width() || h != image->height())
            image = std::make_shared<const Image>(platform::gfx::resize_lanczos3(*image, w, h));
        out.push_back(std::move(image));
    }
    return out;
}

EquationGroup::Heights EquationGroup::heights(double s) const {
    {
        std::lock_guard hold(measured_->mutex);
        if (measured_->scale == s && measured_->heights &&
            measured_->first + eqs_.size() <= measured_->heights->size())
            return {measured_->heights, std::span(*measured_->heights).subspan(measured_->first, eqs_.size())};
    }
    // Measured without drawing: the same sizes as `images` draws, found
    // from the typesetter's layout alone.
    const double avail = (CONTENT_W - INDENT) * s;
    auto out = std::make_shared<std::vector<double>>();
    out->reserve(eqs_.size());
    for (const solution::schema::Equation& eq : eqs_) {
        const double room = numbered(eq) ? avail - NUMBER_W * s : avail;
        detail::EquationSize size = detail::equation_size(eq.latex, s);
        if (size.width > room) size = detail::equation_block_size(eq.latex, s, room);
        out->push_back(fitted(size.width, size.height, size.lines, room, s).second);
    }
    std::shared_ptr<const std::vector<double>> measured = std::move(out);
    std::lock_guard hold(measured_->mutex);
    measured_->scale = s;
    measured_->heights = measured;
    measured_->first = 0;
    return {measured, std::span(*measured)};
}

double EquationGroup::height(double s) const {
    double h = 0.0;
    for (const double eh : heights(s).run) h += eh + EQUATION_GAP * s;
    return h + GROUP_BOTTOM * s;
}

void EquationGroup::draw(Page& page, double x, double y, double s, const DrawContext* /*ctx*/) const {
    const std::vector<ImagePtr> prepared = images(s);
    double yy = y;
    const double dx = INDENT * s;
    const double right = x + CONTENT_W * s;
    for (std::size_t k = 0; k < prepared.size(); ++k) {
        const Image& image = *prepared[k];
        const solution::schema::Equation& eq = eqs_[k];
        platform::gfx::paste(page.image.raster(), image, static_cast<int>(std::trunc(x + dx)),
                             static_cast<int>(std::trunc(yy)));
        Region region;
        region.bbox = {x + dx, yy, x + dx + image.width(), yy + image.height()};
        region.kind = "equation";
        region.highlights = eq.highlights;
        page.regions.push_back(std::move(region));
        if (numbered(eq)) {
            const auto font = fonts::font(std::trunc(12 * PT * s), "sans");
            font->draw(page.image.raster(), right, yy + image.height() / 2.0, "(" + core::num::integer(*eq.number) + ")", INK,
                       "rm");
        }
        yy += image.height() + EQUATION_GAP * s;
    }
}

}  // namespace ui_tk::paged_layout

namespace ui_tk::paged_layout {

std::optional<std::pair<std::unique_ptr<EquationGroup>, std::unique_ptr<EquationGroup>>> EquationGroup::split(
    double s, double avail) const {
    if (eqs_.size() < 2) return std::nullopt;
    const Heights measured = heights(s);
    const std::span<const double> prepared = measured.run;
    double used = GROUP_BOTTOM * s;
    std::size_t k = 0;
    while (k < prepared.size()) {
        const double next = used + prepared[k] + EQUATION_GAP * s;
        if (next > avail) break;
        used = next;
        ++k;
    }
    if (k >= eqs_.size()) return std::nullopt;
    k = std::max<std::size_t>(k, 1);
    const std::size_t first = static_cast<std::size_t>(prepared.data() - measured.all->data());
    // Each piece shows its run of these equations and takes their heights
    // as measured here.
    const auto piece = [&](std::size_t from, std::size_t to) {
        auto out = std::make_unique<EquationGroup>(std::vector<solution::schema::Equation>{});
        out->given_ = given_;
        out->eqs_ = eqs_.subspan(from, to - from);
        out->measured_->scale = s;
        out->measured_->heights = measured.all;
        out->measured_->first = first + from;
        return out;
    };
    auto head = piece(0, k);
    auto rest = piece(k, eqs_.size());
    return std::pair{std::move(head), std::move(rest)};
}

}  // namespace ui_tk::paged_layout
