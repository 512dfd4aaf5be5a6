#include "style/window_chrome_tk.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/tk/fonts.hpp"
#include "style/chrome_paint.hpp"
#include "style/controls_tk.hpp"
#include "style/chrome_theme_tk.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/screen_profile.hpp"
#include "style/side_panels_tk.hpp"
#include "style/help_workspace_tk.hpp"
#include "style/settings_tk.hpp"
#include "style/style_tk.hpp"
#include "style/workspace_builder_tk.hpp"
#include "utils/paths.hpp"

namespace style::style {

namespace tk = platform::tk;
namespace chrome = ::style::chrome;

namespace {

struct PageScroll {
    tk::Widget canvas, bar, inner;
    std::string win_id;
    tk::Command xscroll;
    tk::Binding inner_configure, canvas_configure;
};

// Everything the chrome keeps for the life of the main window.
struct ChromeState {
    explicit ChromeState(tk::Interp& interp) : tk(interp) {}
    ~ChromeState() {
        if (!stage_font.empty()) core::guarded([&] { tk.call({"font", "delete", stage_font}); });
    }
    ChromeState(const ChromeState&) = delete;
    ChromeState& operator=(const ChromeState&) = delete;

    tk::Interp& tk;
    theme::ChromePalette colors{};
    double ui_k = 1.0;
    chrome::ChromeLengths lengths;
    std::string stage_font;
    int strip_h = 38;
    tk::Widget topbar, stage_strip, ribbon_content_area;
    std::optional<tk::Widget> project_menu;
    std::map<std::string, tk::Widget> tabs;  // page name -> page frame
    std::map<std::string, bool> built;
    int ribbon_height = 0;
    std::vector<std::string> scroll_order;  // pages in order of building
    std::map<std::string, PageScroll> tab_scroll;
    std::vector<chrome::Hitbox> hitboxes;
    std::shared_ptr<tk::Photo> tab_art;  // the strip's painted tabs
    // The strip's tabs as painted, by what they show (see strip_key): a
    // switch of the page shows one it has shown before.
    std::map<std::string, std::shared_ptr<tk::Photo>, std::less<>> strip_art;
    // The widths of the strip's texts in the stage font, which never changes.
    std::map<std::string, int, std::less<>> text_widths;
    std::optional<std::map<std::string, std::shared_ptr<tk::Photo>>> stage_icon_cache;
    tk::Binding strip_click, topbar_configure, tab_changed;
    tk::Timer select_first;
};

ChromeState& state_of(app::QuorvaneApp& app) {
    auto* s = static_cast<ChromeState*>(app.chrome.state.get());
    if (s == nullptr) throw core::ValueError("The window chrome is not built.");
    return *s;
}

std::string_view palette_value(const theme::ChromePalette& colors, std::string_view key) {
    for (const theme::PaletteEntry& e : colors)
        if (e.key == key) return e.value;
    throw core::KeyError(std::string(key));
}

std::string page_widget_name(std::string_view page) {
    std::string out;
    for (char c : page) {
        if (c == ' ') {
            out += '_';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

int text_width(ChromeState& s, std::string_view text) {
    if (const auto it = s.text_widths.find(text); it != s.text_widths.end()) return it->second;
    const int width = static_cast<int>(s.tk.call({"font", "measure", s.stage_font, text}).as_int());
    s.text_widths.emplace(std::string(text), width);
    return width;
}

// Everything the painting of the strip's tabs depends on: its size, the
// tabs' slant and height, and each tab's place, colours and state.
std::string strip_key(int width, int height, double slant, double tab_height,
                      const std::vector<chrome::PaintEntry>& paints) {
    std::string key = std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(slant) + "/" +
                      std::to_string(tab_height);
    for (const chrome::PaintEntry& p : paints) {
        key += '|';
        key += std::to_string(p.left) + ',' + std::to_string(p.width) + ',';
        key.append(p.fill).append(",").append(p.outline).append(",").append(p.highlight);
        key += p.selected ? ",1" : ",0";
    }
    return key;
}

chrome::StageLayout layout_of(app::QuorvaneApp& app, bool compact) {
    ChromeState& s = state_of(app);
    const std::map<std::string, std::shared_ptr<tk::Photo>>* icons = compact ? nullptr : &stage_icons(app);
    return chrome::stage_layout(
        compact, s.lengths, [&](std::string_view text) { return text_width(s, text); },
        [&](std::string_view label) -> std::optional<int> {
            if (icons == nullptr) return std::nullopt;
            const auto it = icons->find(std::string(label));
            if (it == icons->end() || !it->second) return std::nullopt;
            return it->second->width();
        });
}

// Paints the strip's tabs at four times the size onto a photo placed at
// (0, 0) under the tag "tab_art", or places the photo painted before for
// the same `key`; false when any step fails (the earlier picture stays
// unless the failure came after it was removed).
bool paint_antialiased(ChromeState& s, int width, int height, const chrome::ChromePainter& painter,
                       const std::string& key) {
    try {
        std::shared_ptr<tk::Photo> photo;
        if (const auto it = s.strip_art.find(key); it != s.strip_art.end()) {
            photo = it->second;
        } else {
            const auto image = chrome::paint_antialiased(width, height, painter, palette_value(s.colors, "MAROON_BG"));
            if (!image) return false;
            photo = std::make_shared<tk::Photo>(s.tk.photo());
            const std::vector<std::uint8_t> bytes = chrome::rgba_bytes(*image);
            photo->put_rgba(bytes.data(), image->width(), image->height(), image->width() * 4);
            s.strip_art.emplace(key, photo);
        }
        s.tk.call({s.stage_strip, "delete", "tab_art"});
        s.tk.call({s.stage_strip, "create", "image", 0, 0, "-image", *photo, "-anchor", "nw", "-tags", "tab_art"});
        s.tab_art = std::move(photo);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void open_project_menu(app::QuorvaneApp& app, const tk::Event& event) {
    ChromeState& s = state_of(app);
    if (!s.project_menu) {
        app.todo();
        return;
    }
    std::exception_ptr failed;
    try {
        app.tk.call({"tk_popup", *s.project_menu, event.x_root, event.y_root + 2});
    } catch (...) {
        failed = std::current_exception();
    }
    core::guarded([&] { app.tk.call({"grab", "release", *s.project_menu}); });
    if (failed) std::rethrow_exception(failed);
}

void show_tab(app::QuorvaneApp& app, const std::string& name);

void select_stage_tab(app::QuorvaneApp& app, std::string_view label, std::string_view destination) {
    app.chrome.ribbon_header_active = std::string(label);
    const auto index = chrome::page_index(destination);
    if (!index) throw core::KeyError(std::string(destination));
    const tk::Widget& nb = *app.chrome.ribbon;
    const long long current = app.tk.call({nb, "index", app.tk.call({nb, "select"})}).as_int();
    if (current == static_cast<long long>(*index)) {
        show_tab(app, std::string(destination));
    } else {
        app.tk.call({nb, "select", static_cast<int>(*index)});
    }
}

// ---- Ribbon pages ----------------------------------------------------------

const app::PageBuilder* builder_for(app::QuorvaneApp& app, std::string_view page) {
    auto& c = app.hooks.chrome;
    if (page == "Geometry") return &c.populate_geometry;
    if (page == "Create Loads") return &c.populate_loading;
    if (page == "Specifications") return &c.populate_specification;
    if (page == "Analysis and Design") return &c.populate_analysis;
    return nullptr;
}

bool is_page_tab(std::string_view name) { return name == "Settings" || name == "Help"; }

void build_page(app::QuorvaneApp& app, ChromeState& s, const std::string& name) {
    tk::Interp& t = app.tk;
    const tk::Widget container = s.tabs.at(name);
    // What a failed earlier build left in the frame goes first.
    for (const std::string& child : t.call({"winfo", "children", container}).as_strings()) {
        t.call({"destroy", tk::Widget(child)});
    }
    std::string bg = "#ffffff";
    core::guarded([&] { bg = t.call({s.ribbon_content_area, "cget", "-bg"}).str(); });
    PageScroll page;
    page.canvas = container.child("cv");
    page.bar = container.child("hbar");
    page.inner = page.canvas.child("inner");
    t.call({"canvas", page.canvas, "-highlightthickness", 0, "-height", 110, "-background", bg});
    t.call({"ttk::scrollbar", page.bar, "-orient", "horizontal", "-command",
            tk::Obj::list({page.canvas.path(), "xview"})});
    const tk::Widget bar = page.bar;
    const tk::Widget frame = container;
    page.xscroll = t.command([&t, bar, frame](const std::vector<tk::Obj>& args) {
        if (args.size() < 2) return;
        t.call({bar, "set", args[0], args[1]});
        const bool overflow = args[0].as_double() > 0.0001 || args[1].as_double() < 0.9999;
        const bool shown = t.managed(bar);
        if (overflow && !shown) {
            t.call({"pack", bar, "-in", frame, "-side", "top", "-fill", "x"});
        } else if (!overflow && shown) {
            t.call({"pack", "forget", bar});
        }
    });
    t.call({page.canvas, "configure", "-xscrollcommand", page.xscroll});
    t.call({"pack", page.canvas, "-side", "top", "-fill", "x", "-expand", 0});
    t.call({"frame", page.inner, "-background", "#ffffff"});
    page.win_id = t.call({page.canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", page.inner}).str();
    const tk::Widget cv = page.canvas;
    const tk::Widget inner = page.inner;
    const std::string win_id = page.win_id;
    page.inner_configure = t.bind(inner, "<Configure>", [&t, cv](const tk::Event&) {
        t.call({cv, "configure", "-scrollregion", t.call({cv, "bbox", "all"})});
    });
    page.canvas_configure = t.bind(cv, "<Configure>", [&t, cv, inner, win_id](const tk::Event& e) {
        core::guarded([&] {
            const long long req = t.call({"winfo", "reqwidth", inner}).as_int();
            t.call({cv, "itemconfigure", win_id, "-height", e.height, "-width",
                    std::max<long long>(req, e.width)});
        });
    });
    if (!s.tab_scroll.contains(name)) s.scroll_order.push_back(name);
    s.tab_scroll.insert_or_assign(name, std::move(page));
    if (const app::PageBuilder* builder = builder_for(app, name); builder != nullptr && *builder) {
        (*builder)(app, inner, HELPERS);
    }
    t.call({"update", "idletasks"});
    const int requested = static_cast<int>(t.call({"winfo", "reqheight", inner}).as_int());
    s.ribbon_height = chrome::common_page_height(s.ribbon_height, requested, s.ui_k);
    s.built[name] = true;
}

void show_tab(app::QuorvaneApp& app, const std::string& name) {
    ChromeState& s = state_of(app);
    tk::Interp& t = app.tk;
    // 1. Build on first show; an unknown name fails before anything changes.
    if (!is_page_tab(name)) {
        const auto it = s.built.find(name);
        if (it == s.built.end()) throw core::KeyError(name);
        if (!it->second) build_page(app, s, name);
    }
    // 2. Every built page's canvas takes the common height.
    for (const std::string& page : s.scroll_order) {
        core::guarded([&] {
            const tk::Widget& cv = s.tab_scroll.at(page).canvas;
            if (t.call({cv, "cget", "-height"}).as_int() != s.ribbon_height) {
                t.call({cv, "configure", "-height", s.ribbon_height});
            }
        });
    }
    // 3-4. One page frame in the content area; none for Settings and Help.
    for (const auto& tab : s.tabs) core::guarded([&] { t.call({"pack", "forget", tab.second}); });
    if (!is_page_tab(name)) {
        core::guarded([&] { t.call({"pack", s.tabs.at(name), "-side", "top", "-fill", "x"}); });
    } else {
        t.call({s.ribbon_content_area, "configure", "-height", 1});
    }
    // 5. The docked side panels.
    core::guarded([&] {
        if (app.installed.set_load_sidebar_visible) app.installed.set_load_sidebar_visible(name == "Create Loads");
    });
    core::guarded([&] {
        if (app.installed.set_geometry_sidebar_visible) app.installed.set_geometry_sidebar_visible(name == "Geometry");
    });
    core::guarded([&] {
        if (app.installed.set_section_sidebar_visible)
            app.installed.set_section_sidebar_visible(name == "Specifications");
    });
    // 6. The workspace.
    core::guarded([&] {
        auto& in = app.installed;
        if (name == "Analysis and Design") {
            const bool shown = in.show_analysis_workspace && in.show_analysis_workspace();
            if (!shown && in.show_drafting_workspace) in.show_drafting_workspace();
        } else if (name == "Help") {
            if (in.show_help_workspace) in.show_help_workspace();
        } else if (name == "Settings") {
            if (in.show_settings_workspace) in.show_settings_workspace();
        } else if (in.show_drafting_workspace) {
            in.show_drafting_workspace();
        }
    });
    // The status line names what is shown: Help and Settings say so, and a
    // "Showing: …" of a workspace left behind (a viewer tab) gives way to
    // the page now shown.
    core::guarded([&] {
        const bool page = is_page_tab(name);
        const bool stale = app.status_var && app.status_var->get().starts_with("Showing: ");
        if (page || stale) app.update_status("Showing: " + name);
    });
    // 7. A stage label that already leads to this page stays.
    std::optional<std::string_view> target;
    if (app.chrome.ribbon_header_active) {
        for (const chrome::StageTab& tab : chrome::STAGE_TABS)
            if (tab.target && tab.label == *app.chrome.ribbon_header_active) target = tab.target;
    }
    if (!target || *target != name) {
        app.chrome.ribbon_header_active = std::string(chrome::default_stage_label(name));
    }
    // 8.
    draw_stage_tabs(app, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stage strip

void draw_stage_tabs(app::QuorvaneApp& app, const std::string& active_name) {
    ChromeState& s = state_of(app);
    tk::Interp& t = app.tk;
    app.chrome.stage_active_name = active_name;
    t.call({s.stage_strip, "delete", "tab"});
    const chrome::StripMetrics metrics = chrome::strip_metrics(s.strip_h);
    std::optional<std::string_view> header;
    if (app.chrome.ribbon_header_active) header = *app.chrome.ribbon_header_active;
    const chrome::StageLayout layout = layout_of(app, app.chrome.stage_compact);
    const std::vector<chrome::PaintEntry> paints = chrome::paint_entries(layout, active_name, header);
    t.call({s.stage_strip, "configure", "-width", layout.width});
    if (!paint_antialiased(s, layout.width, s.strip_h,
                           chrome::stage_tabs_painter(paints, s.lengths.slant, metrics.tab_height),
                           strip_key(layout.width, s.strip_h, s.lengths.slant, metrics.tab_height, paints))) {
        for (const chrome::TabShape& shape : chrome::tab_shapes(paints, s.lengths.slant, metrics.tab_height, 1)) {
            std::vector<tk::Obj> words = {s.stage_strip, "create", "polygon"};
            for (const chrome::Point& p : shape.corners) {
                words.emplace_back(p.x);
                words.emplace_back(p.y);
            }
            for (tk::Obj w : {tk::Obj("-fill"), tk::Obj(shape.fill), tk::Obj("-outline"), tk::Obj(shape.outline),
                              tk::Obj("-width"), tk::Obj(1), tk::Obj("-tags"), tk::Obj("tab")})
                words.push_back(std::move(w));
            t.call(words);
            t.call({s.stage_strip, "create", "line", shape.highlight[0].x, shape.highlight[0].y, shape.highlight[1].x,
                    shape.highlight[1].y, "-fill", shape.highlight_colour, "-tags", "tab"});
        }
    }
    s.hitboxes = chrome::stage_hitboxes(paints);
    const auto* icons = app.chrome.stage_compact ? nullptr : &stage_icons(app);
    for (const chrome::TabEntry& tab : layout.tabs) {
        const chrome::ContentPlacement place =
            chrome::place_tab_content(tab, text_width(s, tab.text), s.lengths.icon_gap, metrics.mid_y);
        if (place.icon_centre && icons != nullptr) {
            const auto it = icons->find(std::string(tab.label));
            if (it != icons->end()) {
                t.call({s.stage_strip, "create", "image", place.icon_centre->x, place.icon_centre->y, "-image",
                        *it->second, "-tags", "tab"});
            }
        }
        t.call({s.stage_strip, "create", "text", place.text_anchor.x, place.text_anchor.y, "-text", tab.text,
                "-anchor", "w", "-font", s.stage_font, "-fill", chrome::TAB_TEXT, "-tags", "tab"});
    }
}

void on_stage_click(app::QuorvaneApp& app, const tk::Event& event) {
    ChromeState& s = state_of(app);
    const auto hit = chrome::hit_stage(s.hitboxes, event.x);
    if (!hit) return;
    const chrome::Hitbox box = s.hitboxes[*hit];
    if (!box.target) {
        open_project_menu(app, event);
    } else {
        select_stage_tab(app, box.label, *box.target);
    }
}

void fit_topbar(app::QuorvaneApp& app) {
    ChromeState& s = state_of(app);
    const int avail = static_cast<int>(app.tk.call({"winfo", "width", s.topbar}).as_int());
    const int full = layout_of(app, false).width;
    const auto compact = chrome::compact_for_width(avail, full);
    if (!compact || *compact == app.chrome.stage_compact) return;
    app.chrome.stage_compact = *compact;
    draw_stage_tabs(app, app.chrome.stage_active_name.value_or("Geometry"));
}

const std::map<std::string, std::shared_ptr<tk::Photo>>& stage_icons(app::QuorvaneApp& app) {
    ChromeState& s = state_of(app);
    if (s.stage_icon_cache) return *s.stage_icon_cache;
    std::map<std::string, std::shared_ptr<tk::Photo>> icons;
    try {
        std::optional<double> dpi;
        try {
            dpi = app.tk.call({"winfo", "fpixels", app.root, "1i"}).as_double();
        } catch (const std::exception&) {
            dpi = std::nullopt;
        }
        const int size = chrome::stage_icon_size(dpi);
        for (const auto& [label, name] : chrome::STAGE_ICON_NAMES) {
            try {
                const platform::gfx::Image image =
                    platform::gfx::Image::load_png(utils::paths::resource_path(chrome::stage_icon_path(name, size)));
                auto photo = std::make_shared<tk::Photo>(app.tk.photo());
                photo->put_argb32_premultiplied(image.data(), image.width(), image.height(), image.stride());
                icons.emplace(std::string(label), std::move(photo));
            } catch (const std::exception&) {
                // This stage stays text-only.
            }
        }
    } catch (const std::exception&) {
        icons.clear();
    }
    s.stage_icon_cache = std::move(icons);
    return *s.stage_icon_cache;
}

std::optional<ChromeView> chrome_view(app::QuorvaneApp& app) {
    if (!app.chrome.state) return std::nullopt;
    ChromeState& s = state_of(app);
    ChromeView v;
    v.topbar = s.topbar;
    v.stage_strip = s.stage_strip;
    v.ribbon_content_area = s.ribbon_content_area;
    v.strip_h = s.strip_h;
    v.ui_k = s.ui_k;
    v.stage_font = s.stage_font;
    v.hitboxes = s.hitboxes;
    v.ribbon_height = s.ribbon_height;
    v.built = s.built;
    v.pages = s.tabs;
    for (const auto& [name, page] : s.tab_scroll) v.scroll.emplace(name, ChromeView::Scroll{page.canvas, page.bar, page.inner});
    return v;
}

// ---------------------------------------------------------------------------
// Construction

void build_chrome(app::QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    const tk::Widget root = app.root;
    auto owned = std::make_shared<ChromeState>(t);
    ChromeState& s = *owned;
    app.chrome.state = owned;
    // 1-2. Size and minimum size.
    t.call({"wm", "geometry", root, "1280x760"});
    core::guarded([&] { t.call({"wm", "minsize", root, 1024, 640}); });
    // 3. Theme and control standard.
    s.colors = theme::apply_theme(t);
    // 4. Screen-size profile.
    std::optional<int> screen_width;
    core::guarded([&] { screen_width = static_cast<int>(t.call({"winfo", "screenwidth", root}).as_int()); });
    const screen::DeviceProfile profile = screen::device_profile(screen_width);
    app.chrome.ui_profile = profile;
    // 5. Base fonts of the themed widgets.
    t.call({"ttk::style", "configure", ".", "-font",
            controls::tk_font(theme::FONT_FAMILY, screen::base_font_size(profile))});
    t.call({"ttk::style", "configure", "TLabelframe.Label", "-font",
            controls::tk_font(theme::FONT_FAMILY, screen::caption_font_size(profile), true)});
    // 6. Display scale.
    std::optional<double> dpi;
    core::guarded([&] { dpi = t.call({"winfo", "fpixels", root, "1i"}).as_double(); });
    s.ui_k = chrome::ui_k_from_dpi(dpi);
    s.lengths = chrome::chrome_lengths(s.ui_k);
    // 7-8. The stage font.
    std::vector<std::string> families;
    core::guarded([&] { families = t.call({"font", "families"}).as_strings(); });
    const bool narrow = std::find(families.begin(), families.end(), "Arial Narrow") != families.end();
    s.stage_font = t.call({"font", "create", "-family",
                           narrow ? std::string("Arial Narrow") : platform::tk::font_family(theme::FONT_FAMILY),
                           "-size", 8, "-weight", "bold"})
                       .str();
    // 9. Strip height.
    const int linespace = static_cast<int>(t.call({"font", "metrics", s.stage_font, "-linespace"}).as_int());
    s.strip_h = chrome::strip_height(linespace, s.ui_k);
    // 10. The top bar.
    const std::string_view maroon = palette_value(s.colors, "MAROON_BG");
    s.topbar = root.child("topbar");
    t.call({"frame", s.topbar, "-background", maroon, "-height", s.strip_h + chrome::TOPBAR_EXTRA});
    t.call({"pack", s.topbar, "-side", "top", "-fill", "x"});
    t.call({"pack", "propagate", s.topbar, 0});
    // 11. The Project menu, never placed.
    if (app.hooks.chrome.build_project_menu) s.project_menu = app.hooks.chrome.build_project_menu(app, s.topbar, s.colors);
    // 12. The notebook of ribbon pages, never placed.
    const tk::Widget notebook = s.topbar.child("ribbon");
    t.call({"ttk::notebook", notebook});
    app.chrome.ribbon = notebook;
    // 13. The stage strip.
    s.stage_strip = s.topbar.child("stages");
    t.call({"canvas", s.stage_strip, "-width", chrome::STRIP_INITIAL_WIDTH, "-height", s.strip_h, "-background",
            maroon, "-highlightthickness", 0, "-borderwidth", 0});
    t.call({"pack", s.stage_strip, "-side", "left", "-padx", tk::Obj::list({5, 8}), "-pady", 2});
    // 15-16. The ribbon content area and its page frames.
    s.ribbon_content_area = root.child("ribbon_area");
    t.call({"frame", s.ribbon_content_area, "-background", "#ffffff"});
    t.call({"pack", s.ribbon_content_area, "-side", "top", "-fill", "x"});
    // 18-19. The notebook's pages, in page order.
    app.chrome.ribbon_workspace_indices.clear();
    app.chrome.ribbon_tab_names.clear();
    for (std::size_t i = 0; i < chrome::PAGE_NAMES.size(); ++i) {
        const std::string name(chrome::PAGE_NAMES[i]);
        const tk::Widget frame = s.ribbon_content_area.child(page_widget_name(name));
        t.call({"frame", frame, "-background", "#ffffff"});
        s.tabs.emplace(name, frame);
        const tk::Widget nb_page = notebook.child(page_widget_name(name));
        t.call({"ttk::frame", nb_page});
        t.call({notebook, "add", nb_page, "-text", name});
        app.chrome.ribbon_workspace_indices.insert_or_assign(name, static_cast<int>(i));
        app.chrome.ribbon_tab_names.push_back(name);
        // 20. Nothing built yet.
        if (!is_page_tab(name)) s.built[name] = false;
    }
    // 21. Clicks on the strip.
    s.strip_click = t.bind(s.stage_strip, "<Button-1>", [&app](const tk::Event& e) { on_stage_click(app, e); });
    // 22-23. The compact switch follows the top bar's width.
    app.chrome.stage_compact = false;
    s.topbar_configure = t.bind(s.topbar, "<Configure>", [&app](const tk::Event&) { fit_topbar(app); }, true);
    // 24. The page switch.
    app.chrome.show_ribbon_tab = [&app](const std::string& page) { show_tab(app, page); };
    // 25. The first page at once.
    show_tab(app, "Geometry");
    // 26. The notebook drives the switch from now on.
    s.tab_changed = t.bind(notebook, "<<NotebookTabChanged>>", [&app, notebook](const tk::Event&) {
        const long long index = app.tk.call({notebook, "index", app.tk.call({notebook, "select"})}).as_int();
        show_tab(app, std::string(chrome::PAGE_NAMES.at(static_cast<std::size_t>(index))));
    });
    // 27.
    s.select_first = t.after(0, [&t, notebook] { t.call({notebook, "select", 0}); });
}

void install_chrome_hooks(app::Hooks& hooks) {
    hooks.workspace.build_workspace = build_workspace;
    install_side_panel_hooks(hooks);
    install_settings_hooks(hooks);
    install_help_hooks(hooks);
    hooks.chrome.build_chrome = [](app::QuorvaneApp& app) {
        if (!app.hooks.icons.icon) {
            tk::Interp* interp = &app.tk;
            app.hooks.icons.icon = [interp](std::string_view kind, int size, const tk::Widget& master) {
                return ribbon_kit::icon(*interp, kind, size, master);
            };
        }
        build_chrome(app);
    };
}

}  // namespace style::style
