// The paged reading surface of the older "Detailed Solution" window; see
// the header.
#include "ui_tk/paged_document_tk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "utils/applog.hpp"

namespace ui_tk::paged {

namespace tk = platform::tk;

namespace {

constexpr const char* kCanvasColour = "#d6d3d1";
constexpr const char* kSheetColour = "#ffffff";
constexpr const char* kSheetBorder = "#a8a29e";
constexpr const char* kRuleColour = "#94a3b8";
constexpr const char* kFooterColour = "#475569";
constexpr const char* kFooterFamily = "Times New Roman";
constexpr int kFooterSize = 10;
constexpr const char* kProductText = "Quorvane \xE2\x80\x93 Detailed Solution";  // en dash
constexpr double kZoomStepOut = 0.9090909090909091;                              // 1 / 1.1

const std::array<TextStyle, 6> kStyles{{
    {"document_title", "Times New Roman", 14, true, "#0f172a", 23, 8},
    {"subtitle", "Times New Roman", 12, false, "#475569", 18, 2},
    {"heading", "Times New Roman", 14, true, "#0f172a", 21, 7},
    {"subheading", "Times New Roman", 13, true, "#1e3a5f", 20, 6},
    {"body", "Times New Roman", 12, false, "#1e293b", 18, 1},
    {"formula", "Times New Roman", 12, false, "#0f172a", 18, 2},
}};

bool is_heading(std::string_view name) { return name == "document_title" || name == "heading" || name == "subheading"; }

// Characters (not bytes) of a UTF-8 line.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0U) != 0x80U) ++n;
    }
    return n;
}

// The live documents by tag number: the wheel bindings reach a document
// only through here.  UI thread only.
std::unordered_map<long, PagedSolutionDocument*>& registry() {
    static std::unordered_map<long, PagedSolutionDocument*> live;
    return live;
}

long next_number() {
    static long counter = 0;
    return ++counter;
}

tk::Obj font_description(std::string_view family, int size, bool bold) {
    if (bold) return tk::Obj::list({tk::Obj(family), size, "bold"});
    return tk::Obj::list({tk::Obj(family), size});
}

// The size a font description states (a named font's, the second word of
// "family size ?style?", or the -size of an option list), none when it
// states none.
std::optional<double> stated_size(tk::Interp& tk, const tk::Obj& spec) {
    try {
        const std::vector<tk::Obj> words = spec.as_list();
        if (words.size() == 1) return tk.call({"font", "configure", spec, "-size"}).as_double();  // a named font
        if (words.size() >= 2 && words.front().str().rfind('-', 0) == 0) {
            for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
                if (words[i].str() == "-size") return words[i + 1].as_double();
            }
            return std::nullopt;
        }
        if (words.size() >= 2) return core::num::parse_real(words[1].str());
    } catch (const tk::TclError&) {
        // not a named font: no stated size
    }
    return std::nullopt;
}

}  // namespace

int zoom_round(double value) { return static_cast<int>(core::num::round_half_even(value)); }

const std::array<TextStyle, 6>& text_styles() { return kStyles; }

const TextStyle& text_style(std::optional<std::string_view> tag) {
    if (tag) {
        for (const TextStyle& s : kStyles) {
            if (s.name == *tag) return s;
        }
    }
    return kStyles[4];
}

Pady::Pady(std::initializer_list<int> items) {
    if (items.size() == 2) {
        top = *items.begin();
        bottom = *(items.begin() + 1);
    }
}

Pady Pady::of(const std::vector<int>& items) {
    Pady p;
    if (items.size() == 2) {
        p.top = items[0];
        p.bottom = items[1];
    }
    return p;
}

// The natural values of one widget, recorded at its first visit by the
// zoom and never refreshed; every zoom derives from them.
struct PagedSolutionDocument::Base {
    bool visited = false;
    std::string widget_class;
    std::optional<std::array<std::string, 4>> place;  // x, y, width, height as the toolkit gave them
    struct Font {
        std::string family;
        double size = 0;
        std::string weight, slant;
        bool underline = false, overstrike = false;
    };
    std::optional<Font> font;
    bool no_font_option = false;
    std::optional<int> wraplength;
    bool no_wrap_option = false;
    std::optional<std::pair<int, int>> size;  // plain frames and canvases only
};

// ---------------------------------------------------------------------------
// Construction and lifetime

PagedSolutionDocument& PagedSolutionDocument::create(tk::Interp& tk, const tk::Widget& parent, std::string title) {
    std::shared_ptr<PagedSolutionDocument> doc(new PagedSolutionDocument(tk, parent, std::move(title)));
    PagedSolutionDocument& ref = *doc;
    tk.keep_while_exists(ref.canvas_, std::move(doc));
    return ref;
}

PagedSolutionDocument* PagedSolutionDocument::find(long number) {
    auto it = registry().find(number);
    return it == registry().end() ? nullptr : it->second;
}

PagedSolutionDocument::PagedSolutionDocument(tk::Interp& tk, const tk::Widget& parent, std::string title)
    : tk_(&tk), number_(next_number()), title_(std::move(title)), container_(parent) {
    tag_ = std::string(TAG_STEM) + core::num::integer(number_);
    base_tag_ = "QvPagedDocumentBase" + core::num::integer(number_);

    canvas_ = tk.unique_child(parent, "pagedcanvas");
    tk.call({"canvas", canvas_, "-background", kCanvasColour, "-highlightthickness", 0, "-borderwidth", 0});
    scroll_ = tk.unique_child(parent, "pagedvscroll");
    tk.call({"ttk::scrollbar", scroll_, "-orient", "vertical", "-command", tk::Obj::list({canvas_, "yview"})});
    hscroll_ = tk.unique_child(parent, "pagedhscroll");
    tk.call({"ttk::scrollbar", hscroll_, "-orient", "horizontal", "-command", tk::Obj::list({canvas_, "xview"})});
    tk.call({canvas_, "configure", "-yscrollcommand", tk::Obj::list({scroll_, "set"}), "-xscrollcommand",
             tk::Obj::list({hscroll_, "set"})});

    stack_ = tk.unique_child(canvas_, "stack");
    tk.call({"frame", stack_, "-background", kCanvasColour});
    stack_window_ = tk.call({canvas_, "create", "window", 12, 14, "-anchor", "nw", "-window", stack_}).str();

    registry()[number_] = this;
    const long number = number_;
    bindings_.push_back(tk.bind(stack_, "<Configure>", [number](const tk::Event&) {
        if (PagedSolutionDocument* d = find(number)) d->sync_scroll_region();
    }));
    bindings_.push_back(tk.bind(canvas_, "<Configure>", [number](const tk::Event&) {
        if (PagedSolutionDocument* d = find(number)) d->center_pages();
    }));
    // A widget with recorded natural values carries base_tag_: its
    // destruction drops them.
    bindings_.push_back(tk.bind(base_tag_, "<Destroy>", [number](const tk::Event& e) {
        if (PagedSolutionDocument* d = find(number)) d->forget(e.widget);
    }));

    new_page();
}

PagedSolutionDocument::~PagedSolutionDocument() {
    auto it = registry().find(number_);
    if (it != registry().end() && it->second == this) registry().erase(it);
}

void PagedSolutionDocument::pack(const std::vector<tk::Obj>& options) {
    tk_->call({"pack", hscroll_, "-side", "bottom", "-fill", "x"});
    tk_->call({"pack", scroll_, "-side", "right", "-fill", "y"});
    std::vector<tk::Obj> words{"pack", canvas_, "-fill", "both", "-expand", 1};
    words.insert(words.end(), options.begin(), options.end());
    tk_->call(std::span<const tk::Obj>(words));
}

// ---------------------------------------------------------------------------
// Sheets and formats

void PagedSolutionDocument::new_page() {
    tk::Interp& tk = *tk_;
    const int n = page_count() + 1;
    const PageFormat f = format_;
    const int cw = f.content_width();
    const int ch = f.content_height();

    const tk::Widget page = tk.unique_child(stack_, "page");
    tk.call({"frame", page, "-width", f.width, "-height", f.height, "-background", kSheetColour, "-highlightthickness",
             1, "-highlightbackground", kSheetBorder, "-highlightcolor", kSheetBorder});
    tk.call({"pack", page, "-side", "top", "-pady", tk::Obj::list({0, 16})});
    tk.call({"pack", "propagate", page, 0});

    const tk::Widget content = page.child("content");
    tk.call({"frame", content, "-width", cw, "-height", ch, "-background", kSheetColour});
    tk.call({"place", content, "-x", f.margin, "-y", f.margin, "-width", cw, "-height", ch});

    const tk::Widget rule = page.child("rule");
    tk.call({"frame", rule, "-height", 1, "-background", kRuleColour});
    tk.call({"place", rule, "-x", f.margin, "-y", f.height - 68, "-width", cw});

    const tk::Obj footer_font = font_description(kFooterFamily, kFooterSize, false);
    auto footer_label = [&](std::string_view name, const std::string& text) {
        const tk::Widget w = page.child(name);
        tk.call({"label", w, "-text", text, "-background", kSheetColour, "-foreground", kFooterColour, "-font",
                 footer_font});
        return w;
    };
    const tk::Widget product = footer_label("product", kProductText);
    tk.call({"place", product, "-x", f.margin, "-y", f.height - 55});
    const tk::Widget title = footer_label("title", title_);
    tk.call({"place", title, "-x", f.width / 2, "-y", f.height - 55, "-anchor", "n"});
    const std::string nt = core::num::integer(n);
    const tk::Widget number = footer_label("number", "Page " + nt + " of " + nt);
    tk.call({"place", number, "-x", f.width - f.margin, "-y", f.height - 55, "-anchor", "ne"});

    if (!pages_.empty()) left_y_.push_back(y_);
    pages_.push_back({page, content, number});
    page_formats_.push_back(f);
    y_ = 0;
    apply_page_zoom(pages_.size() - 1);
    sync_scroll_region();
}

bool PagedSolutionDocument::needs_break(int height, bool keep_with_next) const {
    const int required = keep_with_next ? height + 32 : height;
    return y_ != 0 && y_ + required > format_.content_height();
}

void PagedSolutionDocument::space_for(int height, bool keep_with_next) {
    if (needs_break(height, keep_with_next)) new_page();
}

void PagedSolutionDocument::ensure_space(int height) { space_for(height); }

void PagedSolutionDocument::set_page_format(const PageFormat& format) { format_ = format; }

void PagedSolutionDocument::start_page() {
    if (y_ == 0) return;
    new_page();
}

void PagedSolutionDocument::start_matrix_page(int columns) {
    if (y_ == 0) return;
    set_page_format(columns > 36 ? A2_LANDSCAPE : A3_LANDSCAPE);
    new_page();
}

void PagedSolutionDocument::start_portrait_page() {
    if (y_ == 0) return;
    set_page_format(LETTER_PORTRAIT);
    new_page();
}

void PagedSolutionDocument::start_landscape_page() {
    if (y_ == 0) return;
    set_page_format(A3_LANDSCAPE);
    new_page();
}

void PagedSolutionDocument::center_pages() {
    int page_width = 0;
    for (const PageWidgets& p : pages_) {
        page_width = std::max(page_width, static_cast<int>(tk_->call({"winfo", "reqwidth", p.page}).as_int()));
    }
    if (pages_.empty()) page_width = format_.width;
    const int canvas_width = static_cast<int>(tk_->call({"winfo", "width", canvas_}).as_int());
    const int width = std::max(canvas_width, page_width + 24);
    const int x = std::max(12, (width - page_width) / 2);
    tk_->call({canvas_, "coords", stack_window_, x, 14});
    sync_scroll_region();
}

void PagedSolutionDocument::sync_scroll_region() {
    const tk::Obj box = tk_->call({canvas_, "bbox", "all"});
    tk_->call({canvas_, "configure", "-scrollregion", box});
}

// ---------------------------------------------------------------------------
// Writing

void PagedSolutionDocument::insert(std::string_view /*index*/, std::string_view value,
                                   std::optional<std::string_view> tag) {
    const TextStyle& style = text_style(tag);
    const bool keep = is_heading(style.name);
    const tk::Obj font = font_description(style.family, style.size, style.bold);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find('\n', start);
        const std::string_view line =
            value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.empty()) {
            y_ += std::max(7, style.pady + 3);
        } else {
            const int lines =
                std::max<int>(1, static_cast<int>((char_count(line) + CHARS_PER_LINE - 1) / CHARS_PER_LINE));
            const int estimate = style.line_height * lines;
            space_for(estimate + 2 * style.pady, keep);
            const int cw = content_width();
            const tk::Widget label = tk_->unique_child(content_parent(), "line");
            tk_->call({"label", label, "-text", std::string(line), "-background", kSheetColour, "-foreground",
                       tk::Obj(style.colour), "-font", font, "-justify", "left", "-anchor", "w", "-wraplength", cw});
            tk_->call({"place", label, "-x", 0, "-y", y_, "-width", cw});
            y_ += estimate + 2 * style.pady;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

void PagedSolutionDocument::window_create(std::string_view /*index*/, const tk::Widget& window, Pady pady) {
    tk_->update_idletasks();
    const int cw = content_width();
    const int reqw = static_cast<int>(tk_->call({"winfo", "reqwidth", window}).as_int());
    const int reqh = static_cast<int>(tk_->call({"winfo", "reqheight", window}).as_int());
    const int width = std::min(std::max(reqw, 1), cw);
    const int height = std::max(reqh, 1);
    const int total = height + pady.top + pady.bottom;
    if (needs_break(total, false)) {
        const std::string& here = content_parent().path();
        const std::string& path = window.path();
        const bool on_this_sheet =
            path.size() > here.size() && path.compare(0, here.size(), here) == 0 && path[here.size()] == '.';
        if (on_this_sheet) {
            // Made on this sheet already: it stays here, overrunning the
            // content area; the next block begins the next sheet.
            utils::applog::warning("paged document: %s (%d px) overruns page %d at y %d of %d", path, total,
                                   page_count(), y_, content_height());
        } else {
            new_page();
        }
    }
    const int x = std::max(0, static_cast<int>(std::floor((cw - width) / 2.0)));
    tk_->call({"place", window, "-x", x, "-y", y_ + pady.top});
    y_ += total;
}

void PagedSolutionDocument::finalize() {
    if (pages_.size() > 1 && y_ == 0) {
        const tk::Widget last = pages_.back().page;
        pages_.pop_back();
        page_formats_.pop_back();
        // Writing goes on where the sheet now last left off, so a second
        // finalize does not take it for empty.
        y_ = left_y_.back();
        left_y_.pop_back();
        tk_->call({"destroy", last});
    }
    const std::string total = core::num::integer(page_count());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        tk_->call({pages_[i].number, "configure", "-text",
                   "Page " + core::num::integer(static_cast<std::int64_t>(i + 1)) + " of " + total});
    }
    sync_scroll_region();
    if (navigation_enabled_) register_navigation_widgets(stack_);
}

std::string PagedSolutionDocument::page_label_text(int page_number) const {
    if (page_number < 1 || page_number > page_count())
        throw core::IndexError("no page " + core::num::integer(page_number));
    return tk_->call({pages_[static_cast<std::size_t>(page_number - 1)].number, "cget", "-text"}).str();
}

int PagedSolutionDocument::visible_page() const {
    const double top = tk_->call({canvas_, "canvasy", 0}).as_double() - 14.0;
    int found = 1;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const double y = static_cast<double>(tk_->call({"winfo", "y", pages_[i].page}).as_int());
        if (y <= top + 0.5) found = static_cast<int>(i + 1);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Wheel navigation

std::string PagedSolutionDocument::wheel_mode(std::optional<int> state) {
    const int mask = state.value_or(0);
    if ((mask & 4) != 0) return "zoom";
    if ((mask & 1) != 0) return "horizontal";
    return "vertical";
}

void PagedSolutionDocument::enable_navigation() {
    navigation_enabled_ = true;
    wheel_bindings_.clear();
    const long number = number_;
    for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
        wheel_bindings_.push_back(tk_->bind_break(tag_, sequence, [number](const tk::Event& e) {
            if (PagedSolutionDocument* d = find(number)) d->on_navigation_wheel(e);
            return true;
        }));
    }
    register_navigation_widgets(stack_);
}

void PagedSolutionDocument::register_navigation_widgets(const tk::Widget& parent) {
    std::vector<tk::Widget> work{parent};
    while (!work.empty()) {
        const tk::Widget w = work.back();
        work.pop_back();
        try {
            std::vector<tk::Obj> tags = tk_->call({"bindtags", w}).as_list();
            const bool has = std::any_of(tags.begin(), tags.end(), [&](const tk::Obj& t) { return t.str() == tag_; });
            if (!has) {
                tags.insert(tags.begin(), tk::Obj(tag_));
                tk_->call({"bindtags", w, tk::Obj(tags)});
            }
            for (const std::string& c : tk_->call({"winfo", "children", w}).as_strings()) work.emplace_back(c);
        } catch (const tk::TclError&) {
            // A widget gone meanwhile: skipped with what was below it.
        }
    }
}

void PagedSolutionDocument::on_navigation_wheel(const tk::Event& event) {
    const int direction = (event.delta > 0 || event.button == 4) ? 1 : -1;
    const std::string mode = wheel_mode(event.state);
    if (mode == "zoom") {
        zoom_by(direction);
    } else if (mode == "horizontal") {
        xview_scroll(direction > 0 ? -3 : 3, "units");
    } else {
        yview_scroll(direction > 0 ? -3 : 3, "units");
    }
}

void PagedSolutionDocument::yview_scroll(int number, std::string_view what) {
    tk_->call({canvas_, "yview", "scroll", number, tk::Obj(what)});
}

void PagedSolutionDocument::xview_scroll(int number, std::string_view what) {
    tk_->call({canvas_, "xview", "scroll", number, tk::Obj(what)});
}

// ---------------------------------------------------------------------------
// Reading zoom

void PagedSolutionDocument::set_zoom(double factor) {
    if (!std::isfinite(factor)) throw core::ValueError("zoom factor must be a finite number");
    factor = std::max(MIN_ZOOM, std::min(MAX_ZOOM, factor));
    if (std::fabs(factor - zoom_) < 1e-6) return;
    const double xf = tk_->call({canvas_, "xview"}).as_doubles().at(0);
    const double yf = tk_->call({canvas_, "yview"}).as_doubles().at(0);
    zoom_ = factor;
    for (std::size_t i = 0; i < pages_.size(); ++i) apply_page_zoom(i);
    tk_->update_idletasks();
    sync_scroll_region();
    center_pages();
    tk_->call({canvas_, "xview", "moveto", xf});
    tk_->call({canvas_, "yview", "moveto", yf});
    if (zoom_callback_) zoom_callback_(zoom_);
}

void PagedSolutionDocument::zoom_by(int direction) { set_zoom(zoom_ * (direction > 0 ? 1.1 : kZoomStepOut)); }

void PagedSolutionDocument::set_zoom_callback(std::function<void(double)> callback) {
    zoom_callback_ = std::move(callback);
    if (zoom_callback_) zoom_callback_(zoom_);
}

void PagedSolutionDocument::apply_page_zoom(std::size_t page_index) {
    const PageWidgets& p = pages_.at(page_index);
    const PageFormat& f = page_formats_.at(page_index);
    const double s = zoom_;
    tk_->call({p.page, "configure", "-width", zoom_round(f.width * s), "-height", zoom_round(f.height * s)});
    tk_->call({p.content, "configure", "-width", zoom_round(f.content_width() * s), "-height",
               zoom_round(f.content_height() * s)});
    // The content frame's natural size is its format's, whatever the
    // factor when the sheet was made.
    Base& content = base_of(p.content.path());
    if (!content.size) content.size = std::make_pair(f.content_width(), f.content_height());
    scale_placed_widgets(p.page, s);
}

PagedSolutionDocument::Base& PagedSolutionDocument::base_of(const std::string& path) {
    auto& slot = bases_[path];
    if (!slot) {
        slot = std::make_unique<Base>();
        // Carry the cleanup tag, last, so that destruction drops the entry.
        const tk::Widget w(path);
        std::vector<tk::Obj> tags = tk_->call({"bindtags", w}).as_list();
        tags.emplace_back(base_tag_);
        tk_->call({"bindtags", w, tk::Obj(tags)});
        slot->widget_class = tk_->call({"winfo", "class", w}).str();
    }
    return *slot;
}

void PagedSolutionDocument::forget(const std::string& path) { bases_.erase(path); }

void PagedSolutionDocument::scale_placed_widgets(const tk::Widget& parent, double scale) {
    for (const std::string& child : tk_->call({"winfo", "children", parent}).as_strings()) {
        scale_widget(child, scale);
        scale_placed_widgets(tk::Widget(child), scale);
    }
}

void PagedSolutionDocument::scale_widget(const std::string& path, double scale) {
    const tk::Widget w(path);
    Base& base = base_of(path);

    // 1. Placement.
    const std::vector<tk::Obj> info = tk_->call({"place", "info", w}).as_list();
    if (!info.empty()) {
        if (!base.place) {
            std::array<std::string, 4> values;
            static constexpr std::array<std::string_view, 4> kKeys{"-x", "-y", "-width", "-height"};
            for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
                const std::string key = info[i].str();
                for (std::size_t k = 0; k < kKeys.size(); ++k) {
                    if (key == kKeys[k]) values[k] = info[i + 1].str();
                }
            }
            base.place = values;
        }
        static constexpr std::array<const char*, 4> kOptions{"-x", "-y", "-width", "-height"};
        std::vector<tk::Obj> words{"place", "configure", w};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string& text = (*base.place)[k];
            if (text.empty()) continue;
            const std::optional<double> v = core::num::parse_real(text);
            if (!v || !std::isfinite(*v)) continue;
            words.emplace_back(kOptions[k]);
            words.emplace_back(zoom_round(*v * scale));
        }
        if (words.size() > 3) tk_->call(std::span<const tk::Obj>(words));
    }

    // 2. Font.
    if (!base.no_font_option) {
        try {
            if (!base.font) {
                const tk::Obj spec = tk_->call({w, "cget", "-font"});
                const std::vector<tk::Obj> actual = tk_->call({"font", "actual", spec}).as_list();
                Base::Font f;
                // `font actual` gives points; the description keeps a pixel
                // size negative, so a pixel size stays one.
                const std::optional<double> stated = stated_size(*tk_, spec);
                for (std::size_t i = 0; i + 1 < actual.size(); i += 2) {
                    const std::string key = actual[i].str();
                    const tk::Obj& v = actual[i + 1];
                    if (key == "-family")
                        f.family = v.str();
                    else if (key == "-size")
                        f.size = v.as_double();
                    else if (key == "-weight")
                        f.weight = v.str();
                    else if (key == "-slant")
                        f.slant = v.str();
                    else if (key == "-underline")
                        f.underline = v.as_bool();
                    else if (key == "-overstrike")
                        f.overstrike = v.as_bool();
                }
                if (stated && *stated != 0) f.size = *stated;
                base.font = f;
            }
            const Base::Font& f = *base.font;
            int size = std::max(6, zoom_round(std::fabs(f.size) * scale));
            if (f.size < 0) size = -size;
            const tk::Obj font = tk::Obj::list({"-family", f.family, "-size", size, "-weight", f.weight, "-slant",
                                                f.slant, "-underline", f.underline, "-overstrike", f.overstrike});
            tk_->call({w, "configure", "-font", font});
        } catch (const tk::TclError& e) {
            if (std::string_view(e.what()).find("unknown option") != std::string_view::npos) {
                base.no_font_option = true;  // a frame or canvas: never has one
            }
        }
    }

    // 3. Wrap length.
    if (!base.no_wrap_option) {
        try {
            if (!base.wraplength) {
                const std::string text = tk_->call({w, "cget", "-wraplength"}).str();
                if (text.empty()) {
                    base.wraplength = 0;
                } else {
                    base.wraplength = static_cast<int>(tk_->call({"winfo", "fpixels", w, text}).as_double());
                }
            }
            if (*base.wraplength != 0) {
                tk_->call({w, "configure", "-wraplength", zoom_round(*base.wraplength * scale)});
            }
        } catch (const tk::TclError& e) {
            if (std::string_view(e.what()).find("unknown option") != std::string_view::npos) {
                base.no_wrap_option = true;
            }
        }
    }

    // 4. Requested size of plain frames and canvases.
    if (base.widget_class == "Frame" || base.widget_class == "Canvas") {
        try {
            if (!base.size) {
                const int rw = static_cast<int>(tk_->call({"winfo", "reqwidth", w}).as_int());
                const int rh = static_cast<int>(tk_->call({"winfo", "reqheight", w}).as_int());
                base.size = std::make_pair(std::max(1, rw), std::max(1, rh));
            }
            tk_->call({w, "configure", "-width", zoom_round(base.size->first * scale), "-height",
                       zoom_round(base.size->second * scale)});
        } catch (const tk::TclError&) {
        }
    }
}

}  // namespace ui_tk::paged
