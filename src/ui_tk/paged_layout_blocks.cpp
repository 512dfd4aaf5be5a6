// The text, note, answer, check and figure blocks of the paged layout.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"
#include "ui_tk/fonts.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

namespace ui_tk::paged_layout {

namespace {

using detail::truthy;

constexpr Rgb NOTE_BAR{148, 163, 184};
constexpr Rgb CHECK_OK{21, 128, 61};
constexpr Rgb CHECK_FAILED{185, 28, 28};
constexpr Rgb WHITE{255, 255, 255};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string strip(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

std::vector<std::string_view> split_on(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = text.find(sep, start);
        if (hit == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, hit - start));
        start = hit + 1;
    }
}

std::mutex& renderer_mutex() {
    static std::mutex m;
    return m;
}

FigureRenderer& installed_renderer() {
    static auto* r = new FigureRenderer();
    return *r;
}

Image program_renderer(const core::Value& scene, int width, int height, double s,
                       const std::vector<std::string>& highlights) {
    // A page's figure leaves no label out for room; it is drawn at the
    // height its block settled to (FigureBlock::settle), so it grows no more.
    return figure_render::render(scene, width, height, s, highlights, {.document = true});
}

bool program_renderer_installed() {
    std::lock_guard lock(renderer_mutex());
    return !installed_renderer();
}

}  // namespace

bool detail::program_draws_figures() { return program_renderer_installed(); }

// ---------------------------------------------------------------------------
// Wrapping and shortening

std::vector<std::string> wrap(std::string_view text, const std::function<double(std::string_view)>& advance,
                              double width) {
    std::vector<std::string> lines;
    for (std::string_view paragraph : split_on(text, '\n')) {
        std::string cur;
        for (std::string_view word : split_on(paragraph, ' ')) {
            std::string trial = strip(cur + " " + std::string(word));
            if (cur.empty() || advance(trial) <= width) {
                cur = std::move(trial);
            } else {
                lines.push_back(std::move(cur));
                cur = std::string(word);
            }
        }
        lines.push_back(std::move(cur));
    }
    return lines;
}

std::vector<std::string> wrap(std::string_view text, const platform::gfx::TrueTypeFont& font, double width) {
    return wrap(text, [&font](std::string_view t) { return font.advance(t); }, width);
}

namespace detail {
bool truthy(const core::Value* v) { return v != nullptr && core::truthy(*v); }

std::string shorten(std::string_view text, double room, const std::function<double(std::string_view)>& advance,
                    bool strip_always) {
    static const std::u32string ELLIPSIS = U"\u2026";
    std::u32string t = code_points(text);
    while (!t.empty() && advance(utf8(t)) > room) {
        // A lone "…" that is still too wide cannot get shorter: draw nothing.
        if (t == ELLIPSIS) return {};
        const bool ended = t.back() == U'\u2026';
        t.resize(t.size() >= 2 ? t.size() - 2 : 0);
        if (strip_always || !ended)
            while (!t.empty() && (t.back() == U' ' || t.back() == U'\t' || t.back() == U'\n' || t.back() == U'\r'))
                t.pop_back();
        t += ELLIPSIS;
    }
    return utf8(t);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Text blocks

TextBlock::TextBlock(std::string text, TextStyle style)
    : text(std::move(text)),
      size(style.size_pt),
      weight(std::move(style.weight)),
      color(style.color),
      before(style.before),
      after(style.after),
      indent(style.indent),
      family(std::move(style.family)),
      section(std::move(style.section)),
      align(std::move(style.align)) {
    keep_with_next = style.keep_with_next;
}

std::string TextBlock::source() const {
    if (!text.empty() || !run_) return text;
    // Wrapped lines joined at "\n" wrap again into the same lines.
    std::string out;
    for (std::size_t k = 0; k < run_->count; ++k) {
        if (k > 0) out += '\n';
        out += (*run_->lines)[run_->first + k];
    }
    return out;
}

TextBlock::LineRun TextBlock::line_run(double s) const {
    const std::lock_guard hold(wrapped_.lock);
    Wrapped& w = wrapped_;
    if (!(w.font && w.lines && w.s == s && w.size == size && w.indent == indent && w.text == text &&
          w.weight == weight && w.family == family)) {
        w.font = fonts::font(page_px(size, s), family, weight);
        auto wrapped = std::make_shared<const std::vector<std::string>>(wrap(source(), *w.font, (CONTENT_W - indent) * s));
        w.first = 0;
        w.count = wrapped->size();
        w.lines = std::move(wrapped);
        w.s = s, w.size = size, w.indent = indent;
        w.text = text, w.weight = weight, w.family = family;
    }
    return {w.font, w.lines, std::span(*w.lines).subspan(w.first, w.count)};
}

std::pair<FontPtr, std::vector<std::string>> TextBlock::lines(double s) const {
    const LineRun wrapped = line_run(s);
    return {wrapped.font, std::vector<std::string>(wrapped.run.begin(), wrapped.run.end())};
}

double TextBlock::height(double s) const {
    const auto n = static_cast<double>(line_run(s).run.size());
    return (before + after) * s + n * size * PT * LEADING * s;
}

std::optional<std::pair<std::unique_ptr<TextBlock>, std::unique_ptr<TextBlock>>> TextBlock::split(
    double s, double avail) const {
    const LineRun wrapped = line_run(s);
    const double pitch = size * PT * LEADING * s;
    if (height(s) <= avail) return std::nullopt;
    const double room = avail - before * s;
    const std::size_t fit = room < pitch ? 0 : static_cast<std::size_t>(std::floor(room / pitch));
    if (fit == 0 || fit >= wrapped.run.size()) return std::nullopt;
    // Each piece shows its run of these lines as wrapped here, in this
    // block's style.
    const std::size_t first = static_cast<std::size_t>(wrapped.run.data() - wrapped.all->data());
    const auto piece = [&](std::size_t from, std::size_t to) {
        auto out = std::make_unique<TextBlock>(std::string(), TextStyle{.size_pt = size,
                                                                        .weight = weight,
                                                                        .color = color,
                                                                        .before = before,
                                                                        .after = after,
                                                                        .indent = indent,
                                                                        .keep_with_next = keep_with_next,
                                                                        .family = family,
                                                                        .section = section,
                                                                        .align = align});
        out->run_ = Run{wrapped.all, first + from, to - from};
        Wrapped& w = out->wrapped_;
        w.s = s, w.size = size, w.indent = indent;
        w.weight = weight, w.family = family;
        w.font = wrapped.font;
        w.lines = wrapped.all;
        w.first = first + from;
        w.count = to - from;
        return out;
    };
    auto head = piece(0, fit);
    head->after = 0.0;
    head->keep_with_next = false;
    auto rest = piece(fit, wrapped.run.size());
    rest->before = 0.0;
    rest->section.clear();
    return std::make_pair(std::move(head), std::move(rest));
}

void TextBlock::draw(Page& page, double x, double y, double s, const DrawContext* /*ctx*/) const {
    const LineRun kept = line_run(s);
    const FontPtr& font = kept.font;
    const std::span<const std::string> wrapped = kept.run;
    Image& image = page.image.raster();
    const double top = y + before * s;
    double yy = top;
    const double pitch = size * PT * LEADING * s;
    for (const std::string& line : wrapped) {
        if (align == "center")
            font->draw(image, x + (indent + (CONTENT_W - indent) / 2.0) * s, yy, line, color, "ma");
        else
            font->draw(image, x + indent * s, yy, line, color, "la");
        yy += pitch;
    }
    if (!section.empty()) {
        page.sections.push_back(section);
        Region region;
        region.bbox = {x + indent * s, top, (PAGE_W - MARGIN) * s, yy};
        region.kind = "section";
        region.section = section;
        page.regions.push_back(std::move(region));
    }
}

Note::Note(std::string text)
    : TextBlock(std::move(text),
                {.size_pt = 12, .weight = "italic", .color = MUTED, .before = 2, .after = 6, .indent = INDENT + 8}) {}

void Note::draw(Page& page, double x, double y, double s, const DrawContext* ctx) const {
    TextBlock::draw(page, x, y, s, ctx);
    platform::gfx::RgbPainter painter(page.image.raster());
    painter.fill(x + INDENT * s, y + 2 * s, x + (INDENT + 3) * s, y + height(s) - 4 * s, NOTE_BAR);
}

// ---------------------------------------------------------------------------
// Answers and checks

namespace {

// The size an answer's image of width × height is drawn at: shrunk (never
// enlarged) to at most (CONTENT_W − 2·INDENT − 16)·s wide and 64·s high.
std::pair<int, int> answer_fitted(int width, int height, double s) {
    const int max_w = std::max(1, static_cast<int>(std::trunc((CONTENT_W - 2 * INDENT - 16) * s)));
    const int max_h = std::max(1, static_cast<int>(std::trunc(64 * s)));
    const double factor = std::min({1.0, static_cast<double>(max_w) / width, static_cast<double>(max_h) / height});
    if (factor >= 1.0) return {width, height};
    return {std::max(1, static_cast<int>(std::trunc(width * factor))),
            std::max(1, static_cast<int>(std::trunc(height * factor)))};
}

}  // namespace

ImagePtr AnswerBox::image(double s) const {
    ImagePtr img = equation_image(latex, s);
    const auto [w, h] = answer_fitted(img->width(), img->height(), s);
    if (w != img->width() || h != img->height())
        img = std::make_shared<const Image>(platform::gfx::resize_lanczos3(*img, w, h));
    return img;
}

// Measured, not drawn: the same height as the image `draw` pastes.
double AnswerBox::height(double s) const {
    const detail::EquationSize size = detail::equation_size(latex, s);
    return answer_fitted(size.width, size.height, s).second + 26 * s;
}

void AnswerBox::draw(Page& page, double x, double y, double s, const DrawContext* /*ctx*/) const {
    const ImagePtr img = image(s);
    Image& raster = page.image.raster();
    const double x0 = x + INDENT * s;
    const double y0 = y + 5 * s;
    const double x1 = x0 + img->width() + 16 * s;
    const double y1 = y0 + img->height() + 14 * s;
    {
        platform::gfx::RgbPainter painter(raster);
        painter.fill(x0, y0, x1, y1, WHITE);
        painter.outline(x0, y0, x1, y1, INK, std::max(1, static_cast<int>(std::trunc(1.5 * s))));
    }
    platform::gfx::paste(raster, *img, static_cast<int>(std::trunc(x0 + 8 * s)),
                         static_cast<int>(std::trunc(y0 + 7 * s)));
}

void CheckBlock::draw(Page& page, double x, double y, double s, const DrawContext* /*ctx*/) const {
    const FontPtr font = fonts::font(page_px(12, s), "sans", "bold");
    Image& raster = page.image.raster();
    const Rgb colour = ok ? CHECK_OK : CHECK_FAILED;
    const double k = 12 * PT * s;
    const double x0 = x + INDENT * s;
    const double y0 = y + 0.15 * k;
    const int w = std::max(1, static_cast<int>(std::trunc(0.16 * k)));
    {
        platform::gfx::RgbPainter painter(raster);
        if (ok) {
            const platform::gfx::Point tick[] = {
                {x0, y0 + 0.5 * k}, {x0 + 0.35 * k, y0 + 0.85 * k}, {x0 + k, y0 + 0.05 * k}};
            painter.polyline(tick, colour, w, true);
        } else {
            painter.line(x0 + 0.1 * k, y0 + 0.1 * k, x0 + 0.9 * k, y0 + 0.9 * k, colour, w);
            painter.line(x0 + 0.9 * k, y0 + 0.1 * k, x0 + 0.1 * k, y0 + 0.9 * k, colour, w);
        }
    }
    font->draw(raster, x0 + 1.4 * k, y, ok ? SATISFIED : NOT_SATISFIED, colour, "la");
}

// ---------------------------------------------------------------------------
// Figures

void set_figure_renderer(FigureRenderer renderer) {
    std::lock_guard lock(renderer_mutex());
    installed_renderer() = std::move(renderer);
}

FigureRenderer figure_renderer() {
    std::lock_guard lock(renderer_mutex());
    if (installed_renderer()) return installed_renderer();
    return &program_renderer;
}

int figure_room(int h) { return std::max(h, std::min(FIGURE_TALLEST, 2 * h)); }

namespace {

std::function<void(const solution::schema::Figure&, bool)>& drawing_hook() {
    static std::function<void(const solution::schema::Figure&, bool)> hook;
    return hook;
}

// Tells the hook of a drawing's beginning and, when it goes, its end.
struct Drawing {
    explicit Drawing(const solution::schema::Figure& f) : figure(f) {
        if (drawing_hook()) drawing_hook()(figure, false);
    }
    ~Drawing() {
        if (drawing_hook()) drawing_hook()(figure, true);
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    const solution::schema::Figure& figure;
};

}  // namespace

void detail::set_figure_drawing_hook(std::function<void(const solution::schema::Figure&, bool)> hook) {
    drawing_hook() = std::move(hook);
}

Image document_figure(const solution::schema::Figure& figure, int w, int h, double s, int max_w) {
    if (!program_renderer_installed()) return figure_renderer()(figure.scene.value(), w, h, s, figure.highlights);
    const Drawing drawing(figure);
    return figure_render::render(figure.scene.value(), w, h, s, figure.highlights,
                                 {.document = true, .max_width = max_w, .max_height = figure_room(h)});
}

namespace {

// Whether a member-force figure drawn w × h leaves member forces out, as
// found for a figure of the same scene and highlights: a figure's size is
// asked for by its page block, by the layout's count of its parts, by the
// trial of its whole and by the helper settling it, and each answer would
// draw the figure again.  A figure is known by its scene's entries (those
// shared with another scene compare as the same), so a figure freed and
// another made in its place, or a scene changed since, is not taken for
// it.  The figures asked last are kept; any thread may ask.
// (The same for whether the whole, as a page draws it, leaves any label
// out: `whole`.)
struct ForcesAsked {
    solution::schema::FigureScene scene;
    std::vector<std::string> highlights;
    int w = 0, h = 0;
    bool whole = false;
    bool crowded = false;
};
constexpr std::size_t FORCES_KEPT = 32;
// The most member forces a whole drawn once may leave out for its whole to
// be tried as a page lays it out (whole_leaves_out).  Of Warren, Pratt and
// Howe trusses of 4 to 22 panels, those whose whole a page lays out
// holding every value left at most 30 out drawn once; those with more
// left some out still.
constexpr std::int64_t MOST_LEFT_OUT_TRIED = 30;

std::mutex& forces_mutex() {
    static std::mutex m;
    return m;
}

std::deque<ForcesAsked>& forces_asked() {
    static auto* kept = new std::deque<ForcesAsked>();
    return *kept;
}

// A whole tried at the PDF's scale that holds every label is what a page
// laying the figure out at that scale draws, at the same size and with the
// same room to grow: the trial's drawing is kept for that page's
// settle_figure, which takes it rather than draw it again.  The drawings
// kept last are kept (guarded by forces_mutex).
struct TrialDrawn {
    solution::schema::FigureScene scene;
    std::vector<std::string> highlights;
    int w = 0, h = 0;
    figure_render::GrownDrawing laid;
};
constexpr std::size_t TRIALS_DRAWN_KEPT = 4;

std::deque<TrialDrawn>& trials_drawn() {
    static auto* kept = new std::deque<TrialDrawn>();
    return *kept;
}

// The trial's drawing of `figure` at w × h, taken: none where none is kept.
std::optional<figure_render::GrownDrawing> trial_drawn(const solution::schema::Figure& figure, int w, int h) {
    const std::lock_guard hold(forces_mutex());
    std::deque<TrialDrawn>& kept = trials_drawn();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->w == w && it->h == h && it->highlights == figure.highlights && it->scene == figure.scene) {
            figure_render::GrownDrawing laid = std::move(it->laid);
            kept.erase(it);
            return laid;
        }
    return std::nullopt;
}

// Whether the whole of a member-force figure, w × h, drawn as a page draws
// it at the PDF's scale, leaves a label out or leads a force across the
// bars round its own (whole_leaves_out).
bool whole_crowded(const solution::schema::Figure& figure, int w, int h) {
    // (Drawn once at the page's scale first: a whole leaving more than
    // MOST_LEFT_OUT_TRIED forces out that way is not laid out as a page
    // would lay it out, growing, brought back and led across, which takes
    // seconds for a truss of twenty panels and leaves some out still.)
    if (figure_render::member_forces_left_out(figure.scene.value(), w, h, detail::WHOLE_TRIAL_SCALE,
                                              figure.highlights) > MOST_LEFT_OUT_TRIED)
        return true;
    // Laid out as its page block lays it out at that scale: where that
    // draws it whole, that is the whole tried (a figure drawn whole at the
    // size asked stays whole however it is drawn again).
    figure_render::GrownDrawing laid =
        figure_render::layout_grown(figure.scene.value(), w, h, detail::WHOLE_TRIAL_SCALE, figure.highlights,
                                    {.document = true, .max_width = FIGURE_MAX_W, .max_height = figure_room(h)});
    if (laid.in_rows)
        return !figure_render::document_whole_holds(figure.scene.value(), w, h, detail::WHOLE_TRIAL_SCALE,
                                                    figure.highlights, FIGURE_MAX_W, figure_room(h));
    const bool crowded = laid.left_out > 0 || laid.led_across;
    if (!crowded) {
        const std::lock_guard hold(forces_mutex());
        std::deque<TrialDrawn>& kept = trials_drawn();
        kept.push_back({figure.scene, figure.highlights, w, h, std::move(laid)});
        if (kept.size() > TRIALS_DRAWN_KEPT) kept.pop_front();
    }
    return crowded;
}

bool asked_of(const solution::schema::Figure& figure, int w, int h, bool whole) {
    {
        const std::lock_guard hold(forces_mutex());
        for (const ForcesAsked& a : forces_asked())
            if (a.w == w && a.h == h && a.whole == whole && a.highlights == figure.highlights &&
                a.scene == figure.scene)
                return a.crowded;
    }
    // (Counted outside the lock: two threads asking at once both count,
    // and find the same.)
    const bool crowded =
        whole ? whole_crowded(figure, w, h)
              : figure_render::member_forces_left_out(figure.scene.value(), w, h, 1.0, figure.highlights) > 0;
    const std::lock_guard hold(forces_mutex());
    std::deque<ForcesAsked>& kept = forces_asked();
    kept.push_back({figure.scene, figure.highlights, w, h, whole, crowded});
    if (kept.size() > FORCES_KEPT) kept.pop_front();
    return crowded;
}

bool forces_left_out(const solution::schema::Figure& figure, int w, int h) { return asked_of(figure, w, h, false); }

// Whether a member-force figure drawn whole w × h, in one row, as a page
// draws it (at the PDF's scale, with the room a document figure grows
// into), leaves any label out or leads a force across the bars round its
// own (which reads worse than rows giving it room beside its bar): only
// then is it drawn in rows.
bool whole_leaves_out(const solution::schema::Figure& figure, int w, int h) { return asked_of(figure, w, h, true); }

}  // namespace

int figure_width(const solution::schema::Figure& figure, int w, int h) {
    // Read from the scene's own entries: the whole record is copied only
    // for a member-force figure, which is drawn to count what it leaves out.
    const core::Value* axial = figure.scene.find("axial");
    const core::Value* labels = figure.scene.find("axial_labels");
    if (w >= FIGURE_MAX_W || !truthy(axial) || (labels != nullptr && !truthy(labels))) return w;
    try {
        return forces_left_out(figure, w, h) ? FIGURE_MAX_W : w;
    } catch (const core::Error&) {
        // A scene the renderer cannot read keeps its width: drawing it
        // reports the fault.
        return w;
    }
}

namespace {

// The extent of a scene's joints: (x_lo, x_hi, y_lo, y_hi), or none for no
// joints.  The figures of one structure share their joints' record, so the
// last one measured on a thread is kept (while it lives) for the next.
std::optional<std::array<double, 4>> node_extent(const solution::schema::FigureScene& scene) {
    const solution::schema::FigureScene::Entry nodes = scene.entry("nodes");
    if (!truthy(nodes.get())) return std::nullopt;
    struct Memo {
        std::weak_ptr<const core::Value> of;
        std::array<double, 4> extent{};
    };
    thread_local Memo memo;
    if (const auto kept = memo.of.lock(); kept && kept == nodes) return memo.extent;
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    bool first = true;
    for (const core::Value& node : nodes->as_list()) {
        const double nx = node.get("x").as_number();
        const double ny = node.get("y").as_number();
        if (first) {
            x_lo = x_hi = nx;
            y_lo = y_hi = ny;
            first = false;
        }
        x_lo = std::min(x_lo, nx);
        x_hi = std::max(x_hi, nx);
        y_lo = std::min(y_lo, ny);
        y_hi = std::max(y_hi, ny);
    }
    memo = {nodes, {x_lo, x_hi, y_lo, y_hi}};
    return memo.extent;
}

// What the size of a figure reads of its scene's loads, kept like the
// extent: the deepest stack (0 for none), and whether every load is an
// upright force at a joint (a truss under its roof's weight), whose figure
// keeps narrower side margins (see the view).
struct LoadsRead {
    int layers = 0;
    std::size_t count = 0;
    bool upright = true;
};

LoadsRead read_loads(const solution::schema::FigureScene& scene) {
    const solution::schema::FigureScene::Entry loads = scene.entry("loads");
    if (!loads || loads->is_null()) return {};
    struct Memo {
        std::weak_ptr<const core::Value> of;
        LoadsRead read;
    };
    thread_local Memo memo;
    if (const auto kept = memo.of.lock(); kept && kept == loads) return memo.read;
    LoadsRead read;
    read.count = loads->as_list().size();
    for (const core::Value& load : loads->as_list()) {
        const core::Value* stack = load.find("stack");
        if (stack != nullptr && !stack->is_null())
            read.layers = std::max(read.layers, static_cast<int>(std::trunc(stack->as_number())));
        const core::Value* type = load.find("type");
        const core::Value* member = load.find("member");
        const core::Value* dx = load.find("dx");
        const core::Value* dy = load.find("dy");
        if ((type != nullptr && type->is_text() && type->as_text() == "moment") ||
            (member != nullptr && !member->is_null()) || dy == nullptr || !dy->is_number() ||
            (dx != nullptr && dx->is_number() && std::fabs(dx->as_number()) > 1e-9 * std::fabs(dy->as_number())))
            read.upright = false;
    }
    memo = {loads, read};
    return memo.read;
}

// Whether the view draws the scene within its narrower side margins: a
// structure spanning a height (a truss) drawn whole under upright forces
// at its joints alone, its end joints on pins or rollers under them (its
// member forces, diagrams, deflected shape and a joint's free body aside).
// Read after its loads, so that a frame under loads on its members costs
// nothing more.
bool upright_ends(const solution::schema::FigureScene& scene, const LoadsRead& loads, double dx, double dy,
                  double x_lo, double x_hi) {
    if (loads.count == 0 || !loads.upright || dy < 0.02 * dx || dx < 0.02 * dy) return false;
    for (const char* key : {"axial", "diagram", "deformed", "joint", "cuts"})
        if (truthy(scene.find(key))) return false;
    const solution::schema::FigureScene::Entry supports = scene.entry("supports");
    if (!truthy(supports.get())) return true;
    std::unordered_map<std::string, const core::Value*> at;  // the supports' joints
    for (const core::Value& sup : supports->as_list())
        if (const core::Value* node = sup.find("node"); node != nullptr && node->is_text()) at[node->as_text()] = &sup;
    const solution::schema::FigureScene::Entry nodes = scene.entry("nodes");
    for (const core::Value& node : nodes->as_list()) {
        const core::Value* key = node.find("key");
        if (key == nullptr || !key->is_text()) continue;
        const auto it = at.find(key->as_text());
        if (it == at.end()) continue;
        const double x = node.get("x").as_number();
        if (x != x_lo && x != x_hi) continue;
        const core::Value* kind = it->second->find("kind");
        const core::Value* angle = it->second->find("angle_deg");
        const double deg = angle != nullptr && angle->is_number() ? angle->as_number() : 90.0;
        if (kind == nullptr || !kind->is_text() || (kind->as_text() != "pin" && kind->as_text() != "roller") ||
            std::fabs(std::sin(deg * std::numbers::pi / 180.0)) <= 0.9)
            return false;
    }
    return true;
}

// The two side margins of the usual view, 105 px each, which the estimate
// of a structure's drawn height, of a long truss's rows and of a truss
// section's panels leaves aside.  A beam drawn whole keeps narrower ones
// (60 px, see View), but they reach its estimate only through the height
// of the structure as drawn, (w - SIDE_MARGINS) * dy / dx: a beam drawn
// whole has its joints within 2 % of its length in height, so that term is
// nothing for a level beam and, sloping, under 2 % of the width, less than
// 2 px of it the narrower margins would add; its figure's height is that
// of its loads and marks, and the row of its reactions' values is measured
// by the view itself.  The rows and the panels are a truss's, drawn within
// the usual margins.  A structure drawn whole under upright forces at its
// joints on upright bearings (upright_ends) has the beam's narrower ones,
// which its drawn height's estimate takes.
constexpr int SIDE_MARGINS = 210;
constexpr int NARROW_SIDE_MARGINS = 120;

// The size (width, height) a figure asks for at base width `w`, in page
// pixels at scale 1.
std::pair<int, int> figure_size(const solution::schema::Figure& figure, int w) {
    const solution::schema::FigureScene& scene = figure.scene;
    const core::Value* joint = scene.find("joint");
    if (joint != nullptr && joint->is_map()) {
        const core::Value* forces = joint->find("forces");
        if (forces != nullptr && !forces->is_null()) return {w, 300};
    }
    const std::optional<std::array<double, 4>> extent = node_extent(scene);
    if (!extent) return {w, 260};
    const auto [x_lo, x_hi, y_lo, y_hi] = *extent;
    const double dx = std::max(x_hi - x_lo, 1e-09);
    const double dy = y_hi - y_lo;
    const double diagram = truthy(scene.find("diagram")) && dy < 0.05 * dx ? 90.0 : 0.0;
    const LoadsRead loads = read_loads(scene);
    const int layers = loads.layers;
    // The structure's width within the side margins: 105 px each, or 60
    // for one drawn with the view's narrower margins.
    const int sides = upright_ends(scene, loads, dx, dy, x_lo, x_hi) ? NARROW_SIDE_MARGINS : SIDE_MARGINS;
    // (Of a long truss's member forces, the height of the left end drawn.)
    auto height_for = [&](int width, double drawn_dx) {
        double core = (width - sides) * dy / drawn_dx;
        if (dy > 0.02 * drawn_dx) core = std::max(140.0, core);
        return static_cast<int>(std::trunc(std::min(520.0, std::max(170.0, core + 170 + diagram + 62.0 * layers))));
    };
    int h = height_for(w, dx);
    // A member-force figure too crowded for all its values grows to the
    // page's width before any value is left out.
    if (const int grown = figure_width(figure, w, h); grown != w) {
        w = grown;
        double drawn_dx = dx;
        try {
            drawn_dx = figure_render::drawn_span(scene.value(), w).value_or(dx);
        } catch (const core::Error&) {
            // A scene the renderer cannot read keeps its span: drawing it
            // reports the fault.
        }
        h = height_for(w, std::max(drawn_dx, 1e-09));
    }
    // One drawn in rows, one under the other, is as tall as its rows: a
    // figure tried whole first, and drawn in rows only where its whole
    // leaves something out (a part of a long truss is drawn in rows as its
    // parts were counted, at the scale of the others).
    const bool part = scene.find(solution::scene_keys::DRAWN_PART) != nullptr;
    if (truthy(scene.find("axial")) || part) try {
            if (const auto rows = figure_render::drawn_rows_extent(scene.value(), w);
                rows && (part || whole_leaves_out(figure, w, h)))
                h = std::max(h, static_cast<int>(std::trunc((w - SIDE_MARGINS) * rows->second / rows->first + 170)));
        } catch (const core::Error&) {
            // (As above.)
        }
    // A truss's section whose joints would stand closer than 48 px across
    // at this width grows to the page's width as well: its cut members'
    // names stand beside their arrows there rather than out on leaders.
    if (w < FIGURE_MAX_W && truthy(scene.find("truss_cut")) && dx > 1e-9) {
        std::vector<double> xs;
        if (const solution::schema::FigureScene::Entry nodes = scene.entry("nodes"); truthy(nodes.get()))
            for (const core::Value& node : nodes->as_list()) xs.push_back(node.get("x").as_number());
        std::sort(xs.begin(), xs.end());
        double closest = 1e300;
        for (std::size_t q = 1; q < xs.size(); ++q)
            if (xs[q] - xs[q - 1] > 1e-9 * dx) closest = std::min(closest, xs[q] - xs[q - 1]);
        if (closest < 1e299 && closest * (w - SIDE_MARGINS) / dx < 48.0) {
            w = FIGURE_MAX_W;
            h = height_for(w, dx);
        }
    }
    // A beam whose reaction values need a second row below the arrows
    // grows by what that row needs.  Only a flat structure (a beam) has
    // that row: the renderer's view of a scene whose joints span a height
    // (and that draws no deflected shape, which could widen the span) is
    // never flat, and that test costs nothing beside the view of a large
    // frame, which every figure of its worked solution would build again.
    const bool may_be_flat = figure_render::drawn_flat(dx, dy) || truthy(scene.find("deformed"));
    if (const core::Value* reactions = scene.find("reactions");
        may_be_flat && reactions != nullptr && truthy(reactions)) {
        try {
            h += figure_render::reaction_rows_height(scene.value(), w, h);
        } catch (const core::Error&) {
            // A scene the renderer cannot read keeps its height: drawing it
            // reports the fault.
        }
    }
    // A flat structure whose row of lengths has labels on lines under it
    // (its short lengths') grows by those lines: the structure keeps its
    // size and the loads above it their room.
    if (may_be_flat && truthy(scene.find("dimensions"))) {
        try {
            h += figure_render::chain_rows_height(scene.value(), w, h);
        } catch (const core::Error&) {
            // A scene the renderer cannot read keeps its height: drawing it
            // reports the fault.
        }
    }
    // A moment equation's figure grows by a row for each of its lever
    // arms (it draws no dimension chains), up to 200 px.
    if (const core::Value* arms = scene.find("arms"); arms != nullptr && arms->is_list())
        h += static_cast<int>(std::min<std::size_t>(16 * arms->size(), 200));
    return {w, h};
}

}  // namespace

namespace {
int parts_wanted(const solution::schema::Figure& figure);
}  // namespace

int detail::parts_wanted(const solution::schema::Figure& figure) { return ::ui_tk::paged_layout::parts_wanted(figure); }

int figure_part_count(const solution::schema::Figure& figure) {
    // (The whole first: parts only where it leaves labels out.)
    const int n = parts_wanted(figure);
    return whole_holds_labels(figure, n) ? 1 : n;
}

namespace {
int parts_wanted(const solution::schema::Figure& figure) {
    try {
        if (const FrameGrid grid = frame_grid(figure); grid.parts() > 1) return grid.parts();
    } catch (const core::Error&) {
        // (As below.)
        return 1;
    }
    // (Of its member forces, of its loads (a virtual system's unit load
    // too), of a moment equation's arms, of its deformed shape or of a
    // section's kept portion.)
    if (!(figure.scene.contains(solution::scene_keys::AXIAL) || figure.kind == "structure" || figure.kind == "fbd" ||
          figure.kind == "unit_load" ||
          figure.kind == "moment_arms" || figure.kind == "deflected" || figure.kind == "truss_cut") ||
        figure.scene.contains(solution::scene_keys::DRAWN_PART))
        return 1;
    try {
        // (At the width its page block takes.)
        return figure_render::drawn_parts(figure.scene.value(), FigureBlock::first_size(figure).first);
    } catch (const core::Error&) {
        // A scene the renderer cannot read is drawn whole: drawing it
        // reports the fault.
        return 1;
    }
}
}  // namespace

namespace {
std::atomic<PartsMadeHook> parts_made_hook{nullptr};

void parts_made(const solution::schema::Figure& whole) {
    if (const PartsMadeHook hook = parts_made_hook.load(std::memory_order_acquire)) hook(whole);
}
}  // namespace

void set_parts_made_hook(PartsMadeHook hook) { parts_made_hook.store(hook, std::memory_order_release); }

std::vector<std::shared_ptr<const solution::schema::Figure>> figure_parts(
    std::shared_ptr<const solution::schema::Figure> figure) {
    if (!figure || figure_part_count(*figure) <= 1) return {std::move(figure)};
    return detail::parts_when_parted(std::move(figure), true);
}

std::vector<std::shared_ptr<const solution::schema::Figure>> detail::parts_when_parted(
    std::shared_ptr<const solution::schema::Figure> figure, bool tell) {
    FrameGrid grid;
    try {
        grid = frame_grid(*figure);
    } catch (const core::Error&) {
        // A scene the renderer cannot read is drawn whole: drawing it
        // reports the fault.
    }
    if (grid.parts() > 1) {
        std::vector<std::shared_ptr<const solution::schema::Figure>> parts;
        std::vector<solution::schema::FigureScene> scenes = frame_part_scenes(figure->scene, grid);
        for (int k = 0; k < grid.parts(); ++k) {
            auto part = std::make_shared<solution::schema::Figure>();
            part->kind = figure->kind;
            part->scene = std::move(scenes[static_cast<std::size_t>(k)]);
            part->highlights = figure->highlights;
            part->caption = figure->caption + (k > 0 ? " (continued)" : "") + " Part " + core::num::integer(k + 1) +
                            " of " + core::num::integer(grid.parts()) + " of the frame: " + grid.names[k] + ".";
            parts.push_back(std::move(part));
        }
        if (tell) parts_made(*figure);
        return parts;
    }
    const int n = parts_wanted(*figure);
    if (n <= 1) return {std::move(figure)};
    std::vector<std::shared_ptr<const solution::schema::Figure>> parts;
    for (int k = 0; k < n; ++k) {
        auto part = std::make_shared<solution::schema::Figure>(*figure);
        part->scene.set(solution::scene_keys::DRAWN_PART, core::Value::List{core::Value(k), core::Value(n)});
        parts.push_back(std::move(part));
    }
    // A figure about a member (a zero-force member's, which highlights
    // it) draws the part that holds it: the rest of the truss is the
    // outline of the whole above it.
    try {
        std::vector<std::shared_ptr<const solution::schema::Figure>> holding;
        for (auto& part : parts)
            if (figure_render::part_holds_highlight(part->scene.value()).value_or(true)) holding.push_back(part);
        if (!holding.empty()) parts = std::move(holding);
    } catch (const core::Error&) {
        // (As above: every part, then.)
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        auto part = std::make_shared<solution::schema::Figure>(*parts[k]);
        part->caption += " (continued)";
        parts[k] = std::move(part);
    }
    if (tell) parts_made(*figure);
    return parts;
}

void detail::tell_parts_made(const solution::schema::Figure& whole) { parts_made(whole); }

FigureBlock::FigureBlock(std::shared_ptr<const solution::schema::Figure> fig, double width_frac)
    : figure(std::move(fig)), base_w_(static_cast<int>(std::trunc(CONTENT_W * width_frac))) {
    if (!figure) throw core::ValueError("a figure block needs a figure");
}

void FigureBlock::measure() const {
    if (w_) return;
    const auto [fw, fh] = figure_size(*figure, base_w_);
    h_ = fh;
    w_ = fw;
}

int FigureBlock::w() const {
    const std::lock_guard hold(mutex_);
    measure();
    return *w_;
}

int FigureBlock::h() const {
    const std::lock_guard hold(mutex_);
    measure();
    return *h_;
}

void FigureBlock::set_h(int h) {
    const std::lock_guard hold(mutex_);
    measure();
    // The drawing kept from settling was drawn at the other height (and
    // its blank rows are not those of the drawing at this one).
    if (h != *h_) kept_.reset(), top_ = 0, bottom_ = 0;
    h_ = h;
    grown_ = true;
}

std::pair<int, int> FigureBlock::first_size(const solution::schema::Figure& figure) {
    return figure_size(figure, static_cast<int>(std::trunc(CONTENT_W * 0.92)));
}

std::pair<int, int> detail::blank_rows(const Image& image) {
    const int width = image.width(), rows = image.height();
    const auto blank = [&](int y) {
        const std::uint32_t* row = image.words() + static_cast<std::ptrdiff_t>(y) * width;
        return std::all_of(row, row + width, [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; });
    };
    int top = 0;
    while (top < rows && blank(top)) ++top;
    if (top == rows) return {rows, rows};
    int bottom = 0;
    while (bottom < rows && blank(rows - 1 - bottom)) ++bottom;
    return {top, bottom};
}

detail::SettledFigure detail::settle_figure(const solution::schema::Figure& figure, int w, int h, double s,
                                            bool paint_now, std::int64_t* left_out) {
    const Drawing drawing(figure);
    if (left_out != nullptr) *left_out = 0;
    try {
        // (A truss's whole tried at this scale and size was drawn so.)
        std::optional<figure_render::GrownDrawing> tried =
            s == WHOLE_TRIAL_SCALE ? trial_drawn(figure, w, h) : std::nullopt;
        figure_render::GrownDrawing laid =
            tried ? std::move(*tried)
                  : figure_render::layout_grown(
                        figure.scene.value(), w, h, s, figure.highlights,
                        {.document = true, .max_width = FIGURE_MAX_W, .max_height = figure_room(h)});
        if (left_out != nullptr) *left_out = laid.left_out;
        if (!paint_now) {
            SettledFigure out{laid.width, laid.height, std::nullopt, 0, 0, {}, {}};
            out.paint = std::move(laid.paint);
            out.finish = std::move(laid.finish);
            return out;
        }
        if (PaintStop::requested()) throw LayoutCancelled();
        const platform::gfx::RgbImage image = laid.paint();
        const auto [top, bottom] = blank_rows(image);
        return {laid.width, laid.height, platform::gfx::PackedImage(image), top, bottom, {}, {}};
    } catch (const core::Error&) {
        // A scene the renderer cannot read keeps its size: drawing it
        // reports the fault.
        return {w, h, std::nullopt, 0, 0, {}, {}};
    }
}

namespace {

// A figure settled at its twin's size (detail::twin_size): its own drawing
// at the size it was asked, laid out once, on the first thread to ask
// (another asking meanwhile waits for it; one stopped, LayoutCancelled,
// leaves it to the next).
struct TwinDrawing {
    TwinDrawing(std::shared_ptr<const solution::schema::Figure> f, int w, int h, double s)
        : figure(std::move(f)), w(w), h(h), s(s) {}
    const detail::SettledFigure& laid() {
        const std::lock_guard hold(mutex);
        if (!drawn) drawn = detail::settle_figure(*figure, w, h, s, false);
        return *drawn;
    }
    const std::shared_ptr<const solution::schema::Figure> figure;
    const int w, h;
    const double s;
    std::mutex mutex;
    std::optional<detail::SettledFigure> drawn;
};

}  // namespace

void FigureBlock::settle(double s) const {
    const std::lock_guard hold(mutex_);
    measure();
    if (grown_ || !program_renderer_installed()) return;
    // The figure is drawn here (or was, ahead, by the layout's helpers),
    // once, at the page's scale: its drawing tells how large it grows, and
    // is kept (packed) for the page's painting, which pastes it rather
    // than draw it again.
    std::optional<detail::SettledFigure> settled = detail::settled_ahead(*figure, *w_, *h_, s);
    const int asked_w = *w_, asked_h = *h_;
    // (A figure laid out as one settled before it takes that one's size;
    // its own drawing, at the size it was asked, is made for its page.)
    // (Laid out by an idle helper of the layout, else by its painting.)
    if (!settled && !trims_)
        if (const auto size = detail::twin_size(*figure, asked_w, asked_h, s)) {
            grown_ = true;
            std::tie(w_, h_) = *size;
            auto drawing = std::make_shared<TwinDrawing>(figure, asked_w, asked_h, s);
            detail::finish_ahead([drawing] { drawing->laid(); });
            kept_ = std::make_unique<Kept>(Kept{s, std::nullopt, [drawing, size] {
                const detail::SettledFigure& laid = drawing->laid();
                if (laid.paint) return laid.paint();
                const solution::schema::Figure& f = *drawing->figure;
                return figure_renderer()(f.scene.value(), size->first, size->second, drawing->s, f.highlights);
            }});
            return;
        }
    // (A block that leaves its drawing's blank rows out needs its pixels
    // now; another's are painted with the page that shows it.)
    if (!settled) {
        settled = detail::settle_figure(*figure, *w_, *h_, s, trims_);
        // (Its drawing's last rounds, left for later, run on an idle
        // helper of the layout, else with its painting.)
        detail::finish_ahead(settled->finish);
    }
    if (trims_ && !settled->image && settled->paint) {
        const platform::gfx::RgbImage image = settled->paint();
        std::tie(settled->blank_top, settled->blank_bottom) = detail::blank_rows(image);
        settled->image = platform::gfx::PackedImage(image);
    }
    grown_ = true;
    w_ = settled->w;
    h_ = settled->h;
    if (!trims_) detail::settled_as(*figure, asked_w, asked_h, s, *w_, *h_);
    if (trims_ && settled->image && settled->blank_top < static_cast<int>(std::trunc(*h_ * s))) {
        // (Whole base px of white only, so that the rows left out at the
        // page's scale are white ones.)
        top_ = std::max(0, static_cast<int>(std::floor(settled->blank_top / s)) - FIGURE_PAD);
        bottom_ = std::max(0, static_cast<int>(std::floor(settled->blank_bottom / s)) - FIGURE_PAD);
    }
    if (settled->image) kept_ = std::make_unique<Kept>(Kept{s, std::move(*settled->image), {}});
    else if (settled->paint) kept_ = std::make_unique<Kept>(Kept{s, std::nullopt, std::move(settled->paint)});
}

void FigureBlock::trim_blank_rows() { trims_ = true; }

int FigureBlock::shown_h() const {
    const std::lock_guard hold(mutex_);
    measure();
    return *h_ - top_ - bottom_;
}

namespace {
TextBlock caption_block(const std::string& caption) {
    return TextBlock(caption, {.size_pt = 11, .weight = "italic", .color = MUTED, .align = "center"});
}
}  // namespace

double FigureBlock::height(double s) const {
    settle(s);
    return (shown_h() + 8) * s + caption_block(figure->caption).height(s);
}

void FigureBlock::draw(Page& page, double x, double y, double s, const DrawContext* ctx) const {
    std::unique_ptr<Kept> kept;
    int fw = 0, fh = 0, top = 0, bottom = 0;
    {
        const std::lock_guard hold(mutex_);
        measure();
        fw = *w_;
        fh = *h_;
        top = top_;
        bottom = bottom_;
        // The drawing made while settling serves the first painting (by
        // the program's renderer: a stand-in installed since draws its
        // own); a page painted again draws the figure again, at its
        // settled size.
        if (kept_ && kept_->s == s && program_renderer_installed()) kept = std::move(kept_);
    }
    Image img = [&] {
        try {
            return kept ? (kept->image ? kept->image->unpack() : kept->paint())
                        : figure_renderer()(figure->scene.value(), fw, fh, s, figure->highlights);
        } catch (...) {
            // (A painting stopped keeps the drawing for the next: what is
            // left of its making runs then.)
            const std::lock_guard hold(mutex_);
            if (kept && !kept_ && *w_ == fw && *h_ == fh) kept_ = std::move(kept);
            throw;
        }
    }();
    // A figure can take long to draw: a stop asked meanwhile is not kept
    // waiting for the caption.
    if (PaintStop::requested()) throw LayoutCancelled();
    if (top > 0 || bottom > 0) {
        // The rows shown: from `top` down, as many as shown_h() holds
        // (never a drawn row of a drawing made again with fewer blank rows
        // above it).
        const int from = std::min(static_cast<int>(std::trunc(top * s)), detail::blank_rows(img).first);
        const int rows = std::clamp(static_cast<int>(std::trunc((fh - top - bottom) * s)), 1,
                                    std::max(1, img.height() - from));
        Image shown(img.width(), rows);
        for (int r = 0; r < rows && from + r < img.height(); ++r)
            std::copy_n(img.words() + static_cast<std::ptrdiff_t>(from + r) * img.width(), img.width(),
                        shown.words() + static_cast<std::ptrdiff_t>(r) * img.width());
        img = std::move(shown);
    }
    const int px = static_cast<int>(std::trunc(x + (CONTENT_W * s - img.width()) / 2));
    platform::gfx::paste(page.image.raster(), img, px, static_cast<int>(std::trunc(y)));
    Region region;
    region.bbox = {static_cast<double>(px), y, static_cast<double>(px) + img.width(), y + img.height()};
    region.kind = "figure";
    region.figure = figure;
    page.regions.push_back(std::move(region));
    caption_block(figure->caption).draw(page, x, y + (fh - top - bottom + 4) * s, s, ctx);
}

}  // namespace ui_tk::paged_layout
