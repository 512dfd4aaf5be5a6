#include "style/help_workspace_tk.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/app.hpp"
#include "app_version.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/os/launcher.hpp"
#include "platform/tk/fonts.hpp"
#include "style/controls_tk.hpp"
#include "style/learn_page_tk.hpp"
#include "utils/paths.hpp"

namespace style::help {

namespace tk = platform::tk;
namespace gfx = platform::gfx;
using ::style::controls::tk_font;
namespace pal = about_pal;

namespace {

constexpr std::string_view HEADER_BG = "#1e3a5f";

struct Registry {
    std::map<const app::QuorvaneApp*, std::shared_ptr<HelpWorkspace>> pages;
};
Registry& registry() {
    static Registry r;
    return r;
}

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

tk::Obj font_with(std::string_view family, int size, std::initializer_list<const char*> styles) {
    std::vector<tk::Obj> words = {tk::font_family(family), size};
    for (const char* s : styles) words.emplace_back(s);
    return tk::Obj(words);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure parts

std::vector<std::pair<std::string, std::string>> about_sections(std::optional<std::string_view> version) {
    std::string v = version ? std::string(*version) : std::string(app_version::VERSION);
    if (v.empty()) v = "1.0.0";
    return {
        {"Quorvane", "Version " + v +
                         "\nTwo-dimensional structural analysis of beams, frames, trusses and cables, with step-by-step "
                         "worked solutions for civil engineering students and instructors."},
        {"Goal", std::string(GOAL)},
        {"Vision", std::string(VISION)},
        {"Guiding Philosophy", std::string(PHILOSOPHY)},
        {"About the Developer",
         "Quorvane is developed and published by Talvenor (" + std::string(PUBLISHER_NAME) +
             "). It is written by a Civil Engineer for the way structural analysis is taught and checked: free-body "
             "diagrams, equilibrium, and the classical and matrix methods side by side."},
        {"Contact and Support", "Email: " + std::string(SUPPORT_EMAIL) + "\nWebsite: " + std::string(WEBSITE)},
        {"Engineering Use",
         "Quorvane is a learning and checking tool. Verify results independently before relying on them for design "
         "or construction."},
    };
}

std::string website_host() {
    std::string_view rest = WEBSITE;
    if (const auto at = rest.find("://"); at != std::string_view::npos) rest = rest.substr(at + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

int about_wheel_units(int delta) {
    int n = static_cast<int>(std::trunc(-static_cast<double>(delta) / 120.0));
    if (n == 0) n = delta > 0 ? -1 : 1;
    return n;
}

// ---------------------------------------------------------------------------
// Building

HelpWorkspace::HelpWorkspace(app::QuorvaneApp& app, const tk::Widget& parent)
    : app_(app), tk_(app.tk), parent_(parent) {
    tk::Interp& t = tk_;
    // A failed earlier build may have left part of the page: start empty.
    for (const std::string& child : t.call({"winfo", "children", parent_}).as_strings()) {
        t.call({"destroy", tk::Widget(child)});
    }
    const tk::Widget header = make("header", parent_);
    t.call({"frame", header, "-bg", HEADER_BG});
    t.call({"pack", header, "-fill", "x"});
    const tk::Widget title = header.child("title");
    t.call({"label", title, "-text", "Help", "-bg", HEADER_BG, "-fg", "#ffffff", "-font", tk_font("Segoe UI", 15, true)});
    t.call({"pack", title, "-anchor", "w", "-padx", 22, "-pady", pad(10, 0)});
    const tk::Widget sub = header.child("subtitle");
    t.call({"label", sub, "-text", "Practical drawing commands and Geometry Excel import formatting.", "-bg", HEADER_BG,
            "-fg", "#dbeafe", "-font", tk_font("Segoe UI", 9)});
    t.call({"pack", sub, "-anchor", "w", "-padx", 22, "-pady", pad(2, 12)});
    book_ = make("book", parent_);
    t.call({"ttk::notebook", book_});
    t.call({"pack", book_, "-fill", "both", "-expand", 1, "-padx", 18, "-pady", 16});
    const std::tuple<const char*, const char*, const char*> tabs[] = {
        {"shortcuts", "Shortcuts", "#ffffff"},
        {"geometry", "Geometry Excel Format", "#ffffff"},
        {"learn", "Learn", "#f1f5f9"},
        {"about", "About", "#f1f5f9"}};
    for (const auto& [key, text, bg] : tabs) {
        const tk::Widget frame = book_.child(key);
        t.call({"frame", frame, "-bg", bg});
        t.call({book_, "add", frame, "-text", text});
        pages_.emplace_back(key, frame);
    }
    bindings_.push_back(t.bind(book_, "<<NotebookTabChanged>>", [this](const tk::Event&) { build_selected_page(); }, true));
    try {
        build_about(*page("about"));
    } catch (const std::exception&) {
        const tk::Widget tab = *page("about");
        for (const std::string& child : t.call({"winfo", "children", tab}).as_strings()) {
            t.call({"destroy", tk::Widget(child)});
        }
        images_.clear();
        links_.clear();
        tile_labels_.clear();
        const tk::Widget fallback = tab.child("fallback");
        t.call({"label", fallback, "-text", "Quorvane", "-bg", "#f1f5f9"});
        t.call({"pack", fallback, "-padx", 18, "-pady", 18});
    }
    build_shortcuts(*page("shortcuts"));
    build_excel_guide(*page("geometry"));
}

HelpWorkspace::~HelpWorkspace() {
    wheel_.reset();
    bindings_.clear();
}

tk::Widget HelpWorkspace::make(std::string_view stem, const tk::Widget& parent) { return tk_.unique_child(parent, stem); }

tk::Widget HelpWorkspace::label(const tk::Widget& parent, std::string_view text, std::string_view bg,
                                std::string_view fg, const tk::Obj& font) {
    const tk::Widget w = make("label", parent);
    tk_.call({"label", w, "-text", text, "-bg", bg, "-fg", fg, "-font", font});
    return w;
}

std::optional<tk::Widget> HelpWorkspace::page(std::string_view key) const {
    for (const auto& [k, w] : pages_) {
        if (k == key) return w;
    }
    return std::nullopt;
}

void HelpWorkspace::build_shortcuts(const tk::Widget& tab) {
    tk::Interp& t = tk_;
    const tk::Widget title = label(tab, "Shortcuts", "#ffffff", "#1e3a5f", tk_font("Segoe UI", 13, true));
    t.call({"pack", title, "-anchor", "w", "-padx", 18, "-pady", pad(16, 3)});
    const tk::Widget note = label(tab,
                                  "Single-letter shortcuts work while the drafting canvas has focus. Text fields keep "
                                  "normal typing behavior.",
                                  "#ffffff", "#475569", tk_font("Segoe UI", 9));
    t.call({"pack", note, "-anchor", "w", "-padx", 18, "-pady", pad(0, 10)});
    const std::vector<ui_schema::ShortcutPair> rows = app::QuorvaneApp::SHORTCUTS();
    shortcut_table_ = tab.child("shortcut_table");
    t.call({"ttk::treeview", shortcut_table_, "-columns", tk::Obj::list({"shortcut", "action"}), "-show", "headings",
            "-height", std::max<long long>(8, static_cast<long long>(rows.size()))});
    t.call({shortcut_table_, "heading", "shortcut", "-text", "Shortcut", "-anchor", "center"});
    t.call({shortcut_table_, "heading", "action", "-text", "Action", "-anchor", "w"});
    t.call({shortcut_table_, "column", "shortcut", "-width", 170, "-anchor", "center", "-stretch", 0});
    t.call({shortcut_table_, "column", "action", "-width", 620, "-anchor", "w", "-stretch", 1});
    for (const auto& [keys, action] : rows) {
        t.call({shortcut_table_, "insert", "", "end", "-values", tk::Obj::list({keys, action})});
    }
    shortcut_bar_ = tab.child("shortcut_bar");
    t.call({"ttk::scrollbar", shortcut_bar_, "-orient", "vertical", "-command",
            tk::Obj::list({shortcut_table_, "yview"})});
    t.call({shortcut_table_, "configure", "-yscrollcommand", ::style::controls::autohide(t, shortcut_bar_)});
    t.call({"pack", shortcut_bar_, "-side", "right", "-fill", "y", "-padx", pad(0, 18), "-pady", pad(0, 16)});
    t.call({"pack", shortcut_table_, "-fill", "both", "-expand", 1, "-padx", pad(18, 0), "-pady", pad(0, 16)});
}

void HelpWorkspace::build_excel_guide(const tk::Widget& tab) {
    tk::Interp& t = tk_;
    const tk::Widget title =
        label(tab, "GEOMETRY NODE IMPORT \u2014 EXCEL FORMAT", "#ffffff", "#1e3a5f", tk_font("Segoe UI", 13, true));
    t.call({"pack", title, "-anchor", "w", "-padx", 18, "-pady", pad(16, 3)});
    const tk::Widget note = label(tab,
                                  "Use an .xlsx or .xlsm workbook. The importer reads coordinate pairs from row 3 "
                                  "downward.",
                                  "#ffffff", "#475569", tk_font("Segoe UI", 9));
    t.call({"pack", note, "-anchor", "w", "-padx", 18, "-pady", pad(0, 10)});
    sample_ = tab.child("sample");
    t.call({"frame", sample_, "-bg", "#ffffff", "-highlightthickness", 1, "-highlightbackground", "#94a3b8",
            "-highlightcolor", "#94a3b8"});
    t.call({"pack", sample_, "-anchor", "w", "-padx", 18, "-pady", pad(0, 12)});
    const std::array<std::array<const char*, 3>, 6> cells = {{{"", "A", "B"},
                                                              {"1", "Optional title", ""},
                                                              {"2", "X coordinate (m)", "Y coordinate (m)"},
                                                              {"3", "0", "0"},
                                                              {"4", "4", "0"},
                                                              {"5", "4", "3"}}};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 3; ++c) {
            const bool head = r == 0 || c == 0;
            const char* bg = head ? "#dbeafe" : (r == 2 ? "#eff6ff" : "#ffffff");
            const tk::Widget cell = sample_.child("r" + std::to_string(r) + "c" + std::to_string(c));
            t.call({"label", cell, "-text", cells[r][c], "-bg", bg, "-fg", "#0f172a", "-font",
                    tk_font("Segoe UI", 9, r <= 2), "-width", c == 0 ? 4 : 19, "-relief", "solid", "-bd", 1, "-padx",
                    5, "-pady", 5});
            t.call({"grid", cell, "-row", r, "-column", c, "-sticky", "nsew"});
        }
    }
    const tk::Widget rules = tab.child("rules");
    t.call({"frame", rules, "-bg", "#f8fafc", "-highlightthickness", 1, "-highlightbackground", "#cbd5e1",
            "-highlightcolor", "#cbd5e1"});
    t.call({"pack", rules, "-fill", "x", "-padx", 18, "-pady", pad(0, 12)});
    const tk::Widget rules_title = label(rules, "Import rules", "#f8fafc", "#1e3a5f", tk_font("Segoe UI", 10, true));
    t.call({"pack", rules_title, "-anchor", "w", "-padx", 12, "-pady", pad(9, 3)});
    const tk::Widget rules_text = label(rules,
                                        "\u2022 Column A = X; Column B = Y.  \u2022 Start data at A3/B3.\n"
                                        "\u2022 +Y is up; use negative values for points below the origin.\n"
                                        "\u2022 Blank, invalid, and duplicate coordinate rows are skipped. Node IDs "
                                        "are created automatically.",
                                        "#f8fafc", "#334155", tk_font("Segoe UI", 9));
    t.call({rules_text, "configure", "-justify", "left"});
    t.call({"pack", rules_text, "-anchor", "w", "-padx", 12, "-pady", pad(0, 10)});
    commands_.push_back(t.command([this] { app_.select_ribbon_page("Geometry"); }));
    ::style::controls::ButtonOptions options;
    options.padx = 12;
    options.pady = 6;
    import_button_ = ::style::controls::primary(t, tab.child("go_geometry"), "Go to Geometry to import",
                                                commands_.back(), options);
    t.call({"pack", import_button_, "-anchor", "w", "-padx", 18});
}

// ---------------------------------------------------------------------------
// About page

void HelpWorkspace::heading(const tk::Widget& parent, std::string_view text, std::string_view bg,
                            std::pair<int, int> pady) {
    const tk::Widget w = label(parent, upper(text), bg, pal::ACCENT, tk_font("Segoe UI", 10, true));
    tk_.call({"pack", w, "-anchor", "w", "-pady", pad(pady.first, pady.second)});
}

tk::Widget HelpWorkspace::link(const tk::Widget& parent, std::string_view text, std::string url) {
    const tk::Widget w = label(parent, text, pal::CARD, pal::BLUE, font_with("Segoe UI", 10, {"underline"}));
    tk_.call({w, "configure", "-cursor", "hand2"});
    bindings_.push_back(tk_.bind(w, "<Button-1>", [url](const tk::Event&) {
        platform::os::open_address(url, /*allow_mailto=*/true);
    }));
    links_.emplace_back(w, url);
    return w;
}

void HelpWorkspace::mission_tiles(const tk::Widget& card, const std::vector<std::pair<std::string, std::string>>& texts) {
    tk::Interp& t = tk_;
    const tk::Widget row = make("tiles", card);
    t.call({"frame", row, "-bg", pal::CARD});
    t.call({"pack", row, "-fill", "x", "-pady", pad(14, 2)});
    for (int c = 0; c < 3; ++c) {
        const std::string heading_text(MISSION_HEADINGS[c]);
        const auto found = std::find_if(texts.begin(), texts.end(), [&](const auto& p) { return p.first == heading_text; });
        if (found == texts.end()) throw core::KeyError("No text for " + heading_text);
        t.call({"grid", "columnconfigure", row, c, "-weight", 1, "-uniform", "mission"});
        const tk::Widget tile = make("tile", row);
        t.call({"frame", tile, "-bg", pal::TILE, "-highlightthickness", 1, "-highlightbackground", pal::TILE_EDGE,
                "-highlightcolor", pal::TILE_EDGE});
        t.call({"grid", tile, "-row", 0, "-column", c, "-sticky", "nsew", "-padx", pad(c == 0 ? 0 : 6, c == 2 ? 0 : 6)});
        const tk::Widget strip = make("strip", tile);
        t.call({"frame", strip, "-height", 3, "-bg", pal::BLUE});
        t.call({"pack", strip, "-side", "top", "-fill", "x"});
        const tk::Widget body = make("body", tile);
        t.call({"frame", body, "-bg", pal::TILE, "-padx", 14, "-pady", 10});
        t.call({"pack", body, "-fill", "both", "-expand", 1});
        heading(body, heading_text, pal::TILE, {0, 6});
        const bool philosophy = heading_text == "Guiding Philosophy";
        const std::string text = philosophy ? "\u201c" + found->second + "\u201d" : found->second;
        const tk::Widget l = label(body, text, pal::TILE, philosophy ? pal::ACCENT : pal::INK,
                                   philosophy ? font_with("Segoe UI", 11, {"bold", "italic"}) : tk_font("Segoe UI", 10));
        t.call({l, "configure", "-justify", "left", "-anchor", "nw", "-wraplength", 240});
        t.call({"pack", l, "-anchor", "nw", "-fill", "x"});
        tile_labels_.push_back(l);
        bindings_.push_back(t.bind(body, "<Configure>", [this, l](const tk::Event& e) {
            if (tk_.exists(l)) tk_.call({l, "configure", "-wraplength", std::max(120, e.width - 30)});
        }));
    }
}

tk::Photo HelpWorkspace::load_image(const std::string& relative, int size) {
    const std::string path = utils::paths::resource_path(relative);
    tk::Photo photo = tk_.photo();
    try {
        const gfx::Image source = gfx::Image::load_png(path);
        if (source.height() <= 0 || size <= 0) throw core::ValueError("empty picture");
        const double width = core::num::round_half_even(static_cast<double>(source.width()) * size / source.height());
        gfx::Image scaled = gfx::resize_lanczos3(source, std::max(1, static_cast<int>(width)), size);
        photo.put_argb32_premultiplied(scaled.data(), scaled.width(), scaled.height(), scaled.stride());
        return photo;
    } catch (const std::exception&) {
        // The toolkit's own reader, shrunk by a whole factor.
    }
    tk::Photo full = tk_.photo();
    tk_.call({full, "read", path});
    const int factor = std::max(1, full.height() / std::max(1, size));
    tk_.call({photo, "copy", full, "-subsample", factor, factor});
    return photo;
}

void HelpWorkspace::build_about(const tk::Widget& tab) {
    tk::Interp& t = tk_;
    // The scrolling page.
    const tk::Widget page_frame = make("page", tab);
    t.call({"frame", page_frame, "-bg", pal::BG});
    t.call({"pack", page_frame, "-fill", "both", "-expand", 1});
    about_canvas_ = page_frame.child("canvas");
    t.call({"canvas", about_canvas_, "-bg", pal::BG, "-highlightthickness", 0, "-bd", 0});
    const tk::Widget bar = page_frame.child("bar");
    t.call({"scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({about_canvas_, "yview"})});
    t.call({about_canvas_, "configure", "-yscrollcommand", tk::Obj::list({bar, "set"})});
    t.call({"pack", bar, "-side", "right", "-fill", "y"});
    t.call({"pack", about_canvas_, "-side", "left", "-fill", "both", "-expand", 1});
    about_inner_ = about_canvas_.child("inner");
    t.call({"frame", about_inner_, "-bg", pal::BG});
    const long long window =
        t.call({about_canvas_, "create", "window", 0, 0, "-window", about_inner_, "-anchor", "nw"}).as_int();
    bindings_.push_back(t.bind(about_inner_, "<Configure>", [this](const tk::Event&) {
        tk_.call({about_canvas_, "configure", "-scrollregion", tk_.call({about_canvas_, "bbox", "all"})});
    }));
    bindings_.push_back(t.bind(about_canvas_, "<Configure>", [this, window](const tk::Event& e) {
        tk_.call({about_canvas_, "itemconfigure", window, "-width", e.width});
    }));
    bindings_.push_back(t.bind(about_canvas_, "<Enter>", [this](const tk::Event&) {
        wheel_ = tk_.bind_wheel("all", [this](const tk::Event& e) {
            if (!tk_.exists(about_canvas_)) return;
            if (tk_.call({"winfo", "height", about_inner_}).as_int() <= tk_.call({"winfo", "height", about_canvas_}).as_int())
                return;
            tk_.call({about_canvas_, "yview", "scroll", about_wheel_units(e.delta), "units"});
        });
    }));
    bindings_.push_back(t.bind(about_canvas_, "<Leave>", [this](const tk::Event& e) {
        if (e.data == "NotifyInferior") return;  // onto the page's own content
        wheel_.reset();
    }));
    bindings_.push_back(t.bind(about_canvas_, "<Destroy>", [this](const tk::Event&) { wheel_.reset(); }));

    // The card.
    const tk::Widget card = about_inner_.child("card");
    t.call({"frame", card, "-bg", pal::CARD, "-highlightthickness", 1, "-highlightbackground", "#cbd5e1",
            "-highlightcolor", "#cbd5e1", "-padx", 24, "-pady", 14});
    t.call({"pack", card, "-fill", "both", "-expand", 1, "-padx", 18, "-pady", 10});
    const auto sections = about_sections();
    const tk::Widget header = card.child("header");
    t.call({"frame", header, "-bg", pal::CARD});
    t.call({"pack", header, "-anchor", "w", "-fill", "x"});
    try {
        tk::Photo icon = load_image("assets/qvn_icon.png", 64);
        const tk::Widget w = header.child("icon");
        t.call({"label", w, "-image", icon, "-bg", pal::CARD});
        t.call({"pack", w, "-side", "left", "-padx", pad(0, 14)});
        images_.push_back(std::move(icon));
    } catch (const std::exception&) {
        // No icon: the title box starts at the left edge.
    }
    const tk::Widget title_box = header.child("title_box");
    t.call({"frame", title_box, "-bg", pal::CARD});
    t.call({"pack", title_box, "-side", "left", "-fill", "x", "-expand", 1});
    const tk::Widget name = label(title_box, sections[0].first, pal::CARD, pal::ACCENT, tk_font("Segoe UI", 16, true));
    t.call({"pack", name, "-anchor", "w"});
    const tk::Widget blurb = label(title_box, sections[0].second, pal::CARD, pal::INK, tk_font("Segoe UI", 10));
    t.call({blurb, "configure", "-justify", "left", "-wraplength", 700});
    t.call({"pack", blurb, "-anchor", "w"});
    mission_tiles(card, sections);
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const auto& [head, body] = sections[i];
        if (std::find(MISSION_HEADINGS.begin(), MISSION_HEADINGS.end(), head) != MISSION_HEADINGS.end()) continue;
        if (head == "About the Developer") {
            heading(card, head, pal::CARD, {16, 4});
            const tk::Widget row = make("developer", card);
            t.call({"frame", row, "-bg", pal::CARD});
            t.call({"pack", row, "-anchor", "w", "-fill", "x"});
            try {
                tk::Photo mark = load_image("assets/logo-s.png", 72);
                const tk::Widget w = row.child("mark");
                t.call({"label", w, "-image", mark, "-bg", pal::CARD});
                t.call({"pack", w, "-side", "left", "-padx", pad(0, 14), "-anchor", "n"});
                images_.push_back(std::move(mark));
            } catch (const std::exception&) {
                // No mark: the text starts at the left edge.
            }
            const tk::Widget text_box = row.child("text_box");
            t.call({"frame", text_box, "-bg", pal::CARD});
            t.call({"pack", text_box, "-side", "left", "-fill", "x", "-expand", 1});
            const tk::Widget maker = label(text_box, "Talvenor", pal::CARD, pal::ACCENT, tk_font("Segoe UI", 11, true));
            t.call({"pack", maker, "-anchor", "w"});
            const tk::Widget text = label(text_box, body, pal::CARD, pal::INK, tk_font("Segoe UI", 10));
            t.call({text, "configure", "-justify", "left", "-wraplength", 660});
            t.call({"pack", text, "-anchor", "w"});
            continue;
        }
        heading(card, head, pal::CARD, {12, 2});
        if (head == "Contact and Support") {
            const tk::Widget row = make("contact", card);
            t.call({"frame", row, "-bg", pal::CARD});
            t.call({"pack", row, "-anchor", "w"});
            const tk::Widget email = label(row, "Email:", pal::CARD, pal::INK, tk_font("Segoe UI", 10));
            t.call({"pack", email, "-side", "left"});
            const tk::Widget mail = link(row, SUPPORT_EMAIL, "mailto:" + std::string(SUPPORT_EMAIL));
            t.call({"pack", mail, "-side", "left", "-padx", pad(4, 18)});
            const tk::Widget site = label(row, "Website:", pal::CARD, pal::INK, tk_font("Segoe UI", 10));
            t.call({"pack", site, "-side", "left"});
            const tk::Widget web = link(row, website_host(), std::string(WEBSITE));
            t.call({"pack", web, "-side", "left", "-padx", pad(4, 0)});
            continue;
        }
        const tk::Widget text = label(card, body, pal::CARD, head == "Engineering Use" ? pal::MUTED : pal::INK,
                                      tk_font("Segoe UI", 10));
        t.call({text, "configure", "-justify", "left", "-wraplength", 760});
        t.call({"pack", text, "-anchor", "w"});
    }
}

// ---------------------------------------------------------------------------

void HelpWorkspace::build_selected_page() {
    // The Learn page is built the first time its tab is shown.
    const std::optional<tk::Widget> frame = page("learn");
    if (learn_built_ || !frame || tk_.call({book_, "select"}).str() != frame->path()) return;
    ::style::learn_page::build_learn_tab(app_, *frame);
    learn_built_ = true;
}

bool HelpWorkspace::select_page(const std::string& key, const std::optional<std::string>& section_id) {
    const std::optional<tk::Widget> frame = page(key);
    if (!frame) return false;
    tk_.call({book_, "select", *frame});
    build_selected_page();
    if (key == "learn" && section_id) {
        if (::style::learn_page::LearnPage* learn = ::style::learn_page::learn_page(app_)) learn->open(*section_id);
    }
    return true;
}

HelpWorkspace* help_workspace(app::QuorvaneApp& app) {
    auto& pages = registry().pages;
    const auto it = pages.find(&app);
    return it == pages.end() ? nullptr : it->second.get();
}

HelpWorkspace& build_help_workspace(app::QuorvaneApp& app, const tk::Widget& parent) {
    auto& pages = registry().pages;
    pages.erase(&app);
    auto ws = std::make_shared<HelpWorkspace>(app, parent);
    struct Release {
        const app::QuorvaneApp* app;
        std::weak_ptr<HelpWorkspace> page;
        ~Release() {
            auto& all = registry().pages;
            const auto it = all.find(app);
            if (it != all.end() && it->second == page.lock()) {
                std::shared_ptr<HelpWorkspace> gone = std::move(it->second);
                all.erase(it);
            }
        }
    };
    app.tk.keep_while_exists(ws->book(), std::make_shared<Release>(Release{&app, ws}));
    pages[&app] = ws;
    return *ws;
}

}  // namespace style::help

namespace style::style {

void install_help_hooks(app::Hooks& hooks) {
    hooks.workspace.build_help_workspace = [](app::QuorvaneApp& app, const platform::tk::Widget& parent) {
        ::style::help::build_help_workspace(app, parent);
    };
    hooks.workspace.select_help_page = [](app::QuorvaneApp& app, const std::string& page,
                                          const std::optional<std::string>& section_id) {
        auto* ws = ::style::help::help_workspace(app);
        return ws != nullptr && ws->select_page(page, section_id);
    };
}

}  // namespace style::style
