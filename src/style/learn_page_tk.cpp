#include "style/learn_page_tk.hpp"

#include <algorithm>
#include <regex>
#include <set>

#include "app/app.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/canvas_tk.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/tk/fonts.hpp"
#include "style/learn_page.hpp"
#include "style/text_tips_tk.hpp"
#include "ui_tk/standalone_equations.hpp"

namespace style::learn_page {

namespace tk = platform::tk;
namespace bk = ::learn;

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

tk::Obj font(int size, std::string_view style = "") { return tk::font_spec("Segoe UI", size, style); }

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

// --- equation images ---------------------------------------------------------------
// One cache per interpreter, released with its root window: (reading page
// path, TeX) -> photo, or null when that equation could not be typeset.

struct EquationCache {
    std::map<std::pair<std::string, std::string>, std::shared_ptr<tk::Photo>> entries;
};

EquationCache& equation_cache(tk::Interp& interp) {
    static std::map<const tk::Interp*, std::weak_ptr<EquationCache>> caches;
    std::weak_ptr<EquationCache>& slot = caches[&interp];
    if (std::shared_ptr<EquationCache> live = slot.lock()) return *live;
    auto made = std::make_shared<EquationCache>();
    interp.keep_while_exists(interp.root(), made);
    slot = made;
    return *made;
}

std::shared_ptr<tk::Photo> equation_image(tk::Interp& interp, const tk::Widget& master, const std::string& tex) {
    EquationCache& cache = equation_cache(interp);
    const auto key = std::make_pair(master.path(), tex);
    if (const auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    std::shared_ptr<tk::Photo> photo;
    try {
        const platform::gfx::Image image = platform::gfx::Image::from_png_bytes(ui_tk::render_latex_math_png(tex));
        auto made = std::make_shared<tk::Photo>(interp.photo());
        made->put_argb32_premultiplied(image.data(), image.width(), image.height(), image.stride());
        photo = std::move(made);
    } catch (const std::exception&) {
        photo.reset();  // the failure is kept too: not typeset again this run
    }
    cache.entries.emplace(key, photo);
    return photo;
}

std::string fallback_equation(const std::string& tex) {
    try {
        return ui_tk::equation_fallback_text(tex);
    } catch (const std::exception&) {
        static const std::regex commands(R"(\\[a-zA-Z]+|[{}$])");
        return std::regex_replace(tex, commands, " ");
    }
}

// --- the pages of each application ------------------------------------------------------

std::map<const app::QuorvaneApp*, std::shared_ptr<LearnPage>>& registry() {
    static std::map<const app::QuorvaneApp*, std::shared_ptr<LearnPage>> pages;
    return pages;
}

int next_wheel_tag() {
    static int n = 0;
    return ++n;
}

}  // namespace

// --- construction ------------------------------------------------------------------------

LearnPage::LearnPage(tk::Interp& tk, const tk::Widget& parent) : tk_(tk), parent_(parent) {
    for (const bk::Section& s : bk::sections()) order_.push_back(s.id);
    wheel_tag_ = "LearnWheel" + core::num::integer(next_wheel_tag());
    build();
}

LearnPage::~LearnPage() {
    reflow_timer_.cancel();
    bindings_.clear();
}

tk::Widget LearnPage::label(const tk::Widget& parent, std::string_view text, std::string_view bg,
                            std::string_view fg, int size, std::string_view style) {
    const tk::Widget w = tk_.unique_child(parent, "label");
    tk_.call({"label", w, "-text", text, "-bg", bg, "-fg", fg, "-font", font(size, style)});
    return w;
}

tk::Widget LearnPage::nav_button(const tk::Widget& parent, tk::Command& command) {
    const tk::Widget b = tk_.unique_child(parent, "nav");
    tk_.call({"button", b, "-text", "", "-command", command, "-bg", pal::CARD, "-fg", pal::INK, "-activebackground",
              pal::SELECTED, "-relief", "flat", "-font", font(9, "bold"), "-padx", 12, "-pady", 5, "-cursor", "hand2",
              "-highlightbackground", pal::BORDER, "-highlightthickness", 1});
    return b;
}

void LearnPage::strut(const tk::Widget& frame, std::string_view bg, const char* kind) {
    const tk::Widget s = tk_.unique_child(frame, "strut");
    tk_.call({"frame", s, "-bg", bg, "-height", 0, "-width", 600});
    tk_.call({"pack", s, "-side", "top", "-anchor", "w"});
    fluid_.push_back({s, kind, nullptr});
}

void LearnPage::build() {
    tk::Interp& t = tk_;
    for (const std::string& child : t.call({"winfo", "children", parent_}).as_strings())
        t.call({"destroy", tk::Widget(child)});

    const tk::Widget header = parent_.child("header");
    t.call({"frame", header, "-bg", pal::ACCENT});
    t.call({"pack", header, "-fill", "x"});
    const tk::Widget title = header.child("title");
    t.call({"label", title, "-text", "LEARN \u2014 ANALYSIS METHODS & NSCP 2015 LOADS", "-bg", pal::ACCENT, "-fg",
            "#ffffff", "-font", font(15, "bold")});
    t.call({"pack", title, "-anchor", "w", "-padx", 22, "-pady", pad(11, 0)});
    const tk::Widget subtitle = header.child("subtitle");
    t.call({"label", subtitle, "-text",
            "A discussion-style book: how each method works, why, and a worked example; then how NSCP 2015 computes "
            "and combines the loads.",
            "-bg", pal::ACCENT, "-fg", "#e2e8f0", "-font", font(9)});
    t.call({"pack", subtitle, "-anchor", "w", "-padx", 22, "-pady", pad(2, 12)});

    const tk::Widget body = parent_.child("body");
    t.call({"frame", body, "-bg", pal::BG});
    t.call({"pack", body, "-fill", "both", "-expand", 1});

    // Contents pane: fixed 320 px whatever it holds.
    side_ = body.child("side");
    t.call({"frame", side_, "-bg", pal::CARD, "-width", 320, "-highlightbackground", pal::BORDER,
            "-highlightthickness", 1});
    t.call({"pack", side_, "-side", "left", "-fill", "y"});
    t.call({"pack", "propagate", side_, 0});
    const tk::Widget contents = side_.child("contents");
    t.call({"label", contents, "-text", "Contents", "-bg", pal::CARD, "-fg", pal::MUTED, "-font", font(9, "bold")});
    t.call({"pack", contents, "-anchor", "w", "-padx", 14, "-pady", pad(12, 4)});
    query_ = t.var("");
    const tk::Widget search_box = side_.child("search");
    t.call({"frame", search_box, "-bg", pal::CARD});
    t.call({"pack", search_box, "-fill", "x", "-padx", 12});
    search_entry_ = search_box.child("entry");
    t.call({"entry", search_entry_, "-textvariable", query_, "-font", font(10), "-relief", "flat", "-bg", "#f8fafc",
            "-highlightbackground", pal::BORDER, "-highlightcolor", pal::ACCENT, "-highlightthickness", 1});
    t.call({"pack", search_entry_, "-fill", "x", "-ipady", 5});
    bindings_.push_back(t.bind(search_entry_, "<KeyRelease>", [this](const tk::Event&) { filter(query_.get()); }));
    search_status_ = side_.child("status");
    t.call({"label", search_status_, "-text", SEARCH_HINT, "-bg", pal::CARD, "-fg", pal::MUTED, "-font", font(8),
            "-anchor", "w"});
    t.call({"pack", search_status_, "-fill", "x", "-padx", 14, "-pady", pad(3, 6)});
    t.call({"ttk::style", "configure", "Learn.Treeview", "-rowheight", 27, "-font", font(10), "-background", pal::CARD,
            "-fieldbackground", pal::CARD, "-borderwidth", 0});
    t.call({"ttk::style", "map", "Learn.Treeview", "-background", tk::Obj::list({"selected", pal::SELECTED}),
            "-foreground", tk::Obj::list({"selected", pal::INK})});
    const tk::Widget tree_box = side_.child("tree_box");
    t.call({"frame", tree_box, "-bg", pal::CARD});
    t.call({"pack", tree_box, "-fill", "both", "-expand", 1, "-padx", pad(6, 0), "-pady", pad(0, 6)});
    tree_ = tree_box.child("tree");
    const tk::Widget tree_bar = tree_box.child("bar");
    t.call({"ttk::treeview", tree_, "-show", "tree", "-style", "Learn.Treeview", "-selectmode", "browse"});
    t.call({"ttk::scrollbar", tree_bar, "-orient", "vertical", "-command", tk::Obj::list({tree_, "yview"})});
    t.call({tree_, "configure", "-yscrollcommand", tk::Obj::list({tree_bar, "set"})});
    t.call({"pack", tree_bar, "-side", "right", "-fill", "y"});
    t.call({"pack", tree_, "-side", "left", "-fill", "both", "-expand", 1});
    t.call({tree_, "tag", "configure", "part", "-font", font(10, "bold"), "-foreground", pal::ACCENT});
    bindings_.push_back(t.bind(tree_, "<<TreeviewSelect>>", [this](const tk::Event&) { on_select(); }));
    // Titles too long for the pane show whole in a tooltip.
    text_tips::tree_tips(t, tree_);
    filter("");  // the reading page does not exist yet

    // Reading side: the navigation bar first, so it keeps its height.
    const tk::Widget reader = body.child("reader");
    t.call({"frame", reader, "-bg", pal::BG});
    t.call({"pack", reader, "-side", "left", "-fill", "both", "-expand", 1});
    const tk::Widget nav = reader.child("nav");
    t.call({"frame", nav, "-bg", pal::NAV_BG, "-highlightbackground", pal::BORDER, "-highlightthickness", 1});
    t.call({"pack", nav, "-side", "bottom", "-fill", "x"});
    prev_command_ = t.command([this] { step(-1); });
    next_command_ = t.command([this] { step(1); });
    prev_button_ = nav_button(nav, prev_command_);
    t.call({"pack", prev_button_, "-side", "left", "-padx", 10, "-pady", 7});
    next_button_ = nav_button(nav, next_command_);
    t.call({"pack", next_button_, "-side", "right", "-padx", 10, "-pady", 7});
    position_ = nav.child("position");
    t.call({"label", position_, "-text", "", "-bg", pal::NAV_BG, "-fg", pal::MUTED, "-font", font(9)});
    t.call({"pack", position_, "-side", "left", "-expand", 1});
    const tk::Widget page = reader.child("page");
    t.call({"frame", page, "-bg", pal::CARD, "-highlightbackground", pal::BORDER, "-highlightthickness", 1});
    t.call({"pack", page, "-fill", "both", "-expand", 1, "-padx", 14, "-pady", pad(12, 10)});
    const tk::Widget text = page.child("text");
    const tk::Widget scroll = page.child("scroll");
    t.call({"text", text, "-wrap", "word", "-bg", pal::CARD, "-fg", pal::INK, "-font", font(BODY.size, BODY.style),
            "-relief", "flat", "-padx", 34, "-pady", 22, "-cursor", "arrow", "-spacing3", 2, "-highlightthickness", 0,
            "-insertwidth", 0, "-takefocus", 0, "-yscrollcommand", tk::Obj::list({scroll, "set"})});
    t.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::Obj::list({text, "yview"})});
    t.call({"pack", scroll, "-side", "right", "-fill", "y"});
    t.call({"pack", text, "-side", "left", "-fill", "both", "-expand", 1});
    text_ = text;
    bindings_.push_back(t.bind(text_, "<Configure>", [this](const tk::Event&) { reflow(); }));
    tags();

    // Wheel turns over embedded widgets scroll the reading page (the widgets
    // get this binding tag after their own).
    const auto scroll_by = [this](int delta) {
        tk_.call({text_, "yview", "scroll", wheel_units(delta), "units"});
        return true;
    };
    bindings_.push_back(t.bind_break(tk::Obj(wheel_tag_), "<MouseWheel>",
                                     [scroll_by](const tk::Event& e) { return scroll_by(e.delta); }));
    bindings_.push_back(t.bind_break(tk::Obj(wheel_tag_), "<Button-4>", [scroll_by](const tk::Event&) {
        return scroll_by(120);
    }));
    bindings_.push_back(t.bind_break(tk::Obj(wheel_tag_), "<Button-5>", [scroll_by](const tk::Event&) {
        return scroll_by(-120);
    }));
}

void LearnPage::tags() {
    for (const TagSpec& spec : text_tags()) {
        std::vector<tk::Obj> words{tk::Obj(text_), tk::Obj("tag"), tk::Obj("configure"), tk::Obj(spec.name)};
        if (spec.font) {
            words.emplace_back("-font");
            words.push_back(font(spec.font->size, spec.font->style));
        }
        for (const auto& [option, value] : spec.options) {
            words.emplace_back(option);
            words.emplace_back(value);
        }
        tk_.call(std::span<const tk::Obj>(words));
    }
}

// --- chapters ------------------------------------------------------------------------------

void LearnPage::open(const std::string& section_id) {
    const bk::Section s = bk::section(section_id);  // an unknown id stops here
    const bk::BookPart part = bk::part_of(section_id);
    const auto at = std::find(order_.begin(), order_.end(), section_id);
    const std::size_t k = static_cast<std::size_t>(at - order_.begin());
    std::optional<bk::Section> previous, next;
    if (k > 0 && k <= order_.size()) previous = bk::section(order_[k - 1]);
    if (k + 1 < order_.size()) next = bk::section(order_[k + 1]);

    current_ = section_id;
    tk::Interp& t = tk_;
    t.call({text_, "configure", "-state", "normal"});
    for (const std::string& name : t.call({text_, "window", "names"}).as_strings()) {
        try {
            t.call({"destroy", tk::Widget(name)});
        } catch (const std::exception&) {
        }
    }
    t.call({text_, "delete", "1.0", "end"});
    fluid_.clear();
    images_.clear();
    answers_.clear();
    chapter_commands_.clear();
    insert(kicker(part.title, s.number) + "\n", {"kicker"});
    insert(s.title + "\n", {"title"});
    insert(s.summary + "\n", {"summary"});
    blocks(s.block_list(), {});
    t.call({text_, "configure", "-state", "disabled"});
    t.call({text_, "yview", "moveto", 0});
    highlight(query_.get());

    t.call({prev_button_, "configure", "-text", previous_caption(previous ? &*previous : nullptr), "-state",
            previous ? "normal" : "disabled"});
    t.call({next_button_, "configure", "-text", next_caption(next ? &*next : nullptr), "-state",
            next ? "normal" : "disabled"});
    t.call({position_, "configure", "-text", position_text(k, order_.size())});
    if (t.call({tree_, "exists", section_id}).as_bool()) {
        const std::vector<std::string> selection = t.call({tree_, "selection"}).as_strings();
        if (selection != std::vector<std::string>{section_id}) {
            t.call({tree_, "selection", "set", tk::Obj::list({section_id})});
            // Before the tree is first shown its height is one row: seeing
            // would scroll the part rows away.
            if (t.call({"winfo", "ismapped", tree_}).as_bool()) t.call({tree_, "see", section_id});
        }
    }
    reflow_timer_ = t.after_idle([this] { reflow(); });
}

void LearnPage::step(int delta) {
    if (current_.empty()) {
        if (!order_.empty()) open(order_.front());
        return;
    }
    const auto at = std::find(order_.begin(), order_.end(), current_);
    const long long k = static_cast<long long>(at - order_.begin()) + delta;
    if (k >= 0 && k < static_cast<long long>(order_.size())) open(order_[static_cast<std::size_t>(k)]);
}

void LearnPage::on_select() {
    const std::vector<std::string> selection = tk_.call({tree_, "selection"}).as_strings();
    if (selection.empty()) return;
    const std::string& iid = selection.front();
    if (iid.starts_with("part:")) {
        const std::vector<std::string> children = tk_.call({tree_, "children", iid}).as_strings();
        if (!children.empty()) tk_.call({tree_, "selection", "set", tk::Obj::list({children.front()})});
        return;
    }
    if (iid != current_) open(iid);
}

void LearnPage::insert(std::string_view chars, const std::vector<std::string>& tags) {
    tk_.call({text_, "insert", "end", chars, tk::Obj(tags)});
}

void LearnPage::tag_line(const std::vector<std::string>& tags) {
    for (const std::string& tag : tags) tk_.call({text_, "tag", "add", tag, "end-2l linestart", "end-1c"});
}

void LearnPage::inline_run(std::string_view run, const std::vector<std::string>& tags) {
    for (const InlinePiece& piece : inline_pieces(run))
        insert(piece.text, piece.bold ? tags + std::vector<std::string>{"bold"} : tags);
}

void LearnPage::blocks(const std::vector<bk::Block>& list, const std::vector<std::string>& extra) {
    int counter = 0;
    const bool in_example = !extra.empty();
    const std::string_view bg = in_example ? pal::EXAMPLE_BG : pal::CARD;
    std::vector<std::string> exstep;
    if (in_example) exstep.emplace_back("exstep");
    for (const bk::Block& block : list) {
        std::visit(Overloaded{
                       [&](const bk::H& b) { insert(b.text + "\n", std::vector<std::string>{"h"} + extra); },
                       [&](const bk::P& b) {
                           inline_run(b.text, std::vector<std::string>{"p"} + extra);
                           insert("\n", std::vector<std::string>{"p"} + extra);
                       },
                       [&](const bk::Step& b) {
                           ++counter;
                           insert(core::num::integer(counter) + ".  ",
                                  std::vector<std::string>{"step", "stepno"} + extra + exstep);
                           inline_run(b.text, std::vector<std::string>{"step"} + extra + exstep);
                           insert("\n", std::vector<std::string>{"step"} + extra + exstep);
                       },
                       [&](const bk::Eq& b) { equation(b, extra); },
                       [&](const bk::Note&) { window(callout(block), extra); },
                       [&](const bk::Caution&) { window(callout(block), extra); },
                       [&](const bk::App&) { window(callout(block), extra); },
                       [&](const bk::Ask&) { window(callout(block), extra); },
                       [&](const bk::Table& b) {
                           window(table(b, bg), extra);
                           if (!b.caption.empty())
                               insert(b.caption + "\n", std::vector<std::string>{"caption"} + extra);
                       },
                       [&](const bk::Fig& b) {
                           if (!b.spec) return;
                           window(figure(b.spec, bg), extra, true);
                           if (!b.caption.empty())
                               insert(b.caption + "\n", std::vector<std::string>{"caption"} + extra);
                       },
                       [&](const bk::Example& b) {
                           window(example_bar(b.title), {});
                           insert("\n", {"example"});
                           blocks(b.blocks, {"example"});
                           insert("\n", {"example"});
                           insert("\n", {"p"});
                       },
                   },
                   block);
    }
}

void LearnPage::equation(const bk::Eq& eq, const std::vector<std::string>& extra) {
    const std::vector<std::string> eq_tags = std::vector<std::string>{"eq"} + extra;
    if (const std::shared_ptr<tk::Photo> photo = equation_image(tk_, text_, eq.tex)) {
        images_.push_back(photo->name());
        tk_.call({text_, "image", "create", "end", "-image", *photo, "-padx", 4, "-pady", 2});
    } else {
        insert(fallback_equation(eq.tex), eq_tags);
    }
    insert("\n", eq_tags);
    tag_line(eq_tags);
    if (!eq.caption.empty()) insert(eq.caption + "\n", std::vector<std::string>{"caption"} + extra);
}

void LearnPage::window(const tk::Widget& widget, const std::vector<std::string>& extra, bool center) {
    tk_.call({text_, "window", "create", "end", "-window", widget, "-padx", 0, "-pady", 4});
    insert("\n", std::vector<std::string>{"block"} + extra);
    std::vector<std::string> tags{"block"};
    if (center) tags.emplace_back("eq");
    tag_line(tags + extra);
    forward_wheel(widget);
}

void LearnPage::forward_wheel(const tk::Widget& widget) {
    std::vector<std::string> tags = tk_.call({"bindtags", widget}).as_strings();
    if (std::find(tags.begin(), tags.end(), wheel_tag_) == tags.end()) {
        tags.insert(tags.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(tags.size())), wheel_tag_);
        tk_.call({"bindtags", widget, tk::Obj(tags)});
    }
    for (const std::string& child : tk_.call({"winfo", "children", widget}).as_strings())
        forward_wheel(tk::Widget(child));
}

// --- embedded widgets ------------------------------------------------------------------

tk::Widget LearnPage::callout(const bk::Block& block) {
    const Callout& c = *::style::learn_page::callout(bk::kind_name(block));
    std::string note_title, body_text;
    const bk::Ask* ask = std::get_if<bk::Ask>(&block);
    if (const auto* n = std::get_if<bk::Note>(&block)) {
        note_title = n->title;
        body_text = n->text;
    } else if (const auto* w = std::get_if<bk::Caution>(&block)) {
        body_text = w->text;
    } else if (const auto* a = std::get_if<bk::App>(&block)) {
        body_text = a->text;
    } else if (ask != nullptr) {
        body_text = ask->question;
    }
    tk::Interp& t = tk_;
    const tk::Widget card = t.unique_child(text_, "callout");
    t.call({"frame", card, "-bg", c.background});
    const tk::Widget stripe = card.child("stripe");
    t.call({"frame", stripe, "-bg", c.stripe, "-width", 5});
    t.call({"pack", stripe, "-side", "left", "-fill", "y"});
    const tk::Widget inner = card.child("inner");
    t.call({"frame", inner, "-bg", c.background, "-padx", 16, "-pady", 10});
    t.call({"pack", inner, "-side", "left", "-fill", "both", "-expand", 1});
    strut(inner, c.background, "callout");
    const tk::Widget heading = label(inner, callout_heading(c, note_title), c.background, c.stripe, 9, "bold");
    t.call({heading, "configure", "-anchor", "w"});
    t.call({"pack", heading, "-fill", "x"});
    const tk::Widget body = label(inner, body_text, c.background, pal::INK, 10);
    t.call({body, "configure", "-justify", "left", "-anchor", "w"});
    t.call({"pack", body, "-fill", "x", "-pady", pad(3, 0)});
    fluid_.push_back({body, "label", nullptr});
    if (ask != nullptr) {
        const tk::Widget answer = label(inner, ask->answer, "#ffffff", pal::INK, 10);
        t.call({answer, "configure", "-justify", "left", "-anchor", "w", "-padx", 10, "-pady", 8,
                "-highlightbackground", "#ddd6fe", "-highlightthickness", 1});
        fluid_.push_back({answer, "label", nullptr});
        const tk::Widget button = inner.child("answer_button");
        chapter_commands_.push_back(t.command([this, answer, button] {
            if (tk_.managed(answer)) {
                tk_.call({"pack", "forget", answer});
                tk_.call({button, "configure", "-text", "Show answer"});
            } else {
                tk_.call({"pack", answer, "-fill", "x", "-pady", pad(8, 0), "-before", button});
                tk_.call({button, "configure", "-text", "Hide answer"});
            }
        }));
        t.call({"button", button, "-text", "Show answer", "-bg", c.stripe, "-fg", "#ffffff", "-activebackground",
                "#6d28d9", "-activeforeground", "#ffffff", "-relief", "flat", "-font", font(9, "bold"), "-padx", 10,
                "-pady", 3, "-cursor", "hand2", "-command", chapter_commands_.back()});
        t.call({"pack", button, "-anchor", "w", "-pady", pad(8, 0)});
        answers_[ask->question] = {answer, button};
    }
    return card;
}

tk::Widget LearnPage::example_bar(const std::string& title) {
    const tk::Widget bar = tk_.unique_child(text_, "example");
    tk_.call({"frame", bar, "-bg", pal::EXAMPLE_BAR});
    strut(bar, pal::EXAMPLE_BAR, "bar");
    const tk::Widget text = label(bar, "WORKED EXAMPLE  \u00B7  " + title, pal::EXAMPLE_BAR, "#ffffff", 10, "bold");
    tk_.call({text, "configure", "-anchor", "w", "-padx", 14, "-pady", 6});
    tk_.call({"pack", text, "-fill", "x"});
    return bar;
}

tk::Widget LearnPage::figure(const std::shared_ptr<const bk::FigureSpec>& spec, std::string_view bg) {
    const tk::Widget canvas = tk_.unique_child(text_, "figure");
    tk_.call({"canvas", canvas, "-bg", bg, "-highlightthickness", 0});
    draw_figure(tk_, canvas, *spec, 620);
    fluid_.push_back({canvas, "figure", spec});
    return canvas;
}

tk::Widget LearnPage::table(const bk::Table& tbl, std::string_view bg) {
    tk::Interp& t = tk_;
    const tk::Widget outer = t.unique_child(text_, "table");
    t.call({"frame", outer, "-bg", bg});
    const tk::Widget grid = outer.child("grid");
    t.call({"frame", grid, "-bg", pal::BORDER, "-padx", 1, "-pady", 1});
    t.call({"pack", grid, "-anchor", "center"});
    std::vector<tk::Widget> cells;
    const auto place = [&](const tk::Widget& cell, std::size_t row, std::size_t col) {
        t.call({"grid", cell, "-row", static_cast<long long>(row), "-column", static_cast<long long>(col), "-sticky",
                "nsew", "-padx", pad(0, 1), "-pady", pad(0, 1)});
        cells.push_back(cell);
    };
    for (std::size_t c = 0; c < tbl.headers.size(); ++c) {
        const tk::Widget cell = label(grid, tbl.headers[c], pal::NAV_BG, pal::INK, 9, "bold");
        t.call({cell, "configure", "-padx", 10, "-pady", 5, "-anchor", "w", "-justify", "left"});
        place(cell, 0, c);
    }
    for (std::size_t r = 0; r < tbl.rows.size(); ++r) {
        const std::string_view row_bg = (r + 1) % 2 == 1 ? "#ffffff" : "#f8fafc";
        for (std::size_t c = 0; c < tbl.rows[r].size(); ++c) {
            const tk::Widget cell = label(grid, tbl.rows[r][c], row_bg, pal::INK, 10);
            t.call({cell, "configure", "-padx", 10, "-pady", 4, "-anchor", "w", "-justify", "left"});
            place(cell, r + 1, c);
        }
    }
    const std::size_t cols = std::max<std::size_t>(1, tbl.headers.size());
    const std::string kind = "cell:" + core::num::integer(static_cast<long long>(cols));
    for (const tk::Widget& cell : cells) fluid_.push_back({cell, kind, nullptr});
    return outer;
}

int draw_figure(tk::Interp& tk, const tk::Widget& canvas, const bk::FigureSpec& spec, int width) {
    draw::TkCanvas ops(tk, canvas);
    // Size first from the layout (a sketch without nodes fails before).
    const int height = figure_layout(spec, width).height;
    ops.remove("all");
    tk.call({canvas, "configure", "-width", width, "-height", height});
    return draw_figure(ops, spec, width);
}

// --- width following -------------------------------------------------------------------------

void LearnPage::reflow() {
    int text_width = 0;
    try {
        text_width = static_cast<int>(tk_.call({"winfo", "width", text_}).as_int());
    } catch (const tk::TclError&) {
        return;
    }
    const std::optional<int> width = content_width(text_width);
    if (!width) return;
    const int w = *width;
    for (const FluidItem& item : fluid_) {
        try {
            if (item.kind == "callout") {
                tk_.call({item.widget, "configure", "-width", w - 40});
            } else if (item.kind == "bar") {
                tk_.call({item.widget, "configure", "-width", w});
            } else if (item.kind == "label") {
                tk_.call({item.widget, "configure", "-wraplength", w - 50});
            } else if (const std::optional<int> cols = cell_columns(item.kind)) {
                tk_.call({item.widget, "configure", "-wraplength", cell_wraplength(w, *cols)});
            } else if (item.kind == "figure" && item.spec) {
                const int target = figure_target(w);
                const int current = static_cast<int>(tk_.call({item.widget, "cget", "-width"}).as_int());
                if (figure_needs_redraw(current, target)) draw_figure(tk_, item.widget, *item.spec, target);
            }
        } catch (const tk::TclError&) {
            // a widget that is gone: the others are still fitted
        }
    }
}

// --- search ------------------------------------------------------------------------------

std::vector<std::string> LearnPage::filter(const std::string& query) {
    tk::Interp& t = tk_;
    std::set<std::string> hits;
    for (const bk::Section& s : bk::search(query)) hits.insert(s.id);
    const std::vector<std::string> top = t.call({tree_, "children", ""}).as_strings();
    if (!top.empty()) t.call({tree_, "delete", tk::Obj(top)});
    for (const bk::BookPart& part : bk::parts()) {
        std::vector<const bk::Section*> shown;
        for (const bk::Section& s : part.sections)
            if (hits.contains(s.id)) shown.push_back(&s);
        if (shown.empty()) continue;
        const std::string part_row = "part:" + part.id;
        t.call({tree_, "insert", "", "end", "-id", part_row, "-text", part.title, "-open", 1, "-tags",
                tk::Obj::list({"part"})});
        for (const bk::Section* s : shown)
            t.call({tree_, "insert", part_row, "end", "-id", s->id, "-text", s->number + "   " + s->title});
    }
    t.call({search_status_, "configure", "-text", ::style::learn_page::search_status(query, hits.size())});
    if (!current_.empty() && t.call({tree_, "exists", current_}).as_bool())
        t.call({tree_, "selection", "set", tk::Obj::list({current_})});
    if (!text_.is_root() && !current_.empty()) highlight(query);
    std::vector<std::string> out;
    for (const std::string& id : order_)
        if (hits.contains(id)) out.push_back(id);
    return out;
}

void LearnPage::highlight(const std::string& query) {
    tk::Interp& t = tk_;
    t.call({text_, "tag", "remove", "hit", "1.0", "end"});
    for (const std::string& word : highlight_words(query)) {
        const std::string length = "+" + core::num::integer(static_cast<long long>(code_points(word))) + "c";
        std::string from = "1.0";
        for (;;) {
            const std::string found = t.call({text_, "search", "-nocase", "-exact", "--", word, from, "end"}).str();
            if (found.empty()) break;
            const std::string to = t.call({text_, "index", found + length}).str();
            t.call({text_, "tag", "add", "hit", found, to});
            if (t.call({text_, "compare", to, "<=", found}).as_bool()) break;
            from = to;
        }
    }
}

std::string LearnPage::visible_text() {
    tk::Interp& t = tk_;
    std::vector<std::string> parts{t.call({text_, "get", "1.0", "end"}).str()};
    std::function<void(const tk::Widget&)> walk = [&](const tk::Widget& w) {
        for (const std::string& child : t.call({"winfo", "children", w}).as_strings()) {
            const tk::Widget c(child);
            if (t.call({"winfo", "class", c}).str() == "Label") parts.push_back(t.call({c, "cget", "-text"}).str());
            walk(c);
        }
    };
    for (const std::string& name : t.call({text_, "window", "names"}).as_strings()) walk(tk::Widget(name));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\n';
        out += parts[i];
    }
    return out;
}

// --- the Learn tab -------------------------------------------------------------------------------

LearnPage& build_page(app::QuorvaneApp& app, const tk::Widget& parent) {
    auto& pages = registry();
    auto page = std::make_shared<LearnPage>(app.tk, parent);
    struct Release {
        const app::QuorvaneApp* app;
        std::weak_ptr<LearnPage> page;
        ~Release() {
            auto& all = registry();
            const auto it = all.find(app);
            if (it != all.end() && it->second == page.lock()) {
                std::shared_ptr<LearnPage> gone = std::move(it->second);
                all.erase(it);
            }
        }
    };
    app.tk.keep_while_exists(parent, std::make_shared<Release>(Release{&app, page}));
    pages[&app] = page;
    if (!page->order().empty()) page->open(page->order().front());
    return *page;
}

LearnPage* learn_page(app::QuorvaneApp& app) {
    auto& pages = registry();
    const auto it = pages.find(&app);
    return it == pages.end() ? nullptr : it->second.get();
}

LearnPage* build_learn_tab(app::QuorvaneApp& app, const tk::Widget& parent) {
    try {
        return &build_page(app, parent);
    } catch (const bk::BookLoadError& e) {
        tk::Interp& t = app.tk;
        for (const std::string& child : t.call({"winfo", "children", parent}).as_strings())
            t.call({"destroy", tk::Widget(child)});
        const tk::Widget message = parent.child("load_failure");
        t.call({"label", message, "-text", bk::load_failure_text(e), "-bg", pal::BG, "-fg", "#b91c1c", "-font",
                font(10), "-justify", "left", "-anchor", "w", "-wraplength", 720});
        t.call({"pack", message, "-anchor", "w", "-padx", 22, "-pady", 22});
        return nullptr;
    }
}

}  // namespace style::learn_page
