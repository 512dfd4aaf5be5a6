// The paged reading surface of the older "Detailed Solution" window: a
// column of fixed-size white sheets (Letter portrait, A3 or A2 landscape) on
// a grey, scrolled canvas.  The window's writers address it like a text
// widget (`insert`, `window_create`) and the document lays what they write
// onto sheets: one label per text line, each embedded widget placed whole,
// a new sheet when a block does not fit.  It has its own reading zoom
// (0.65 to 1.8, every size derived from the widget's natural values) and
// mouse-wheel navigation (wheel: scroll, Shift: sideways, Control: zoom).
//
//     auto& doc = ui_tk::paged::PagedSolutionDocument::create(tk, frame, "Analysis Result");
//     doc.pack();
//     doc.set_zoom_callback([&](double f) { /* show f as a percentage */ });
//     doc.enable_navigation();
//     doc.insert("end", "1. Reactions\n", "heading");
//     doc.ensure_space(240);
//     tk::Widget fig = tk.unique_child(doc.content_parent(), "fig");
//     tk.call({"canvas", fig, "-width", 400, "-height", 240});
//     doc.window_create("end", fig, {4, 10});
//     doc.finalize();                      // "Page i of N" on every sheet
//
// Ownership: the document is owned by its widgets.  `create` makes it in the
// caller's container and returns a reference that stays valid until the
// document's canvas is destroyed (with the container); it is then freed.
// Its wheel bindings find it through a registry by its tag number, so no
// binding ever reaches a freed document.  UI thread only.
//
// Sizes are unzoomed screen pixels at 96 px per inch; the zoom scales the
// placed widgets, never the writing position or the page formats.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace ui_tk::paged {

// A sheet format: width, height and margin in pixels.
struct PageFormat {
    int width = 816;
    int height = 1056;
    int margin = 96;
    int content_width() const noexcept { return width - 2 * margin; }
    int content_height() const noexcept { return height - 2 * margin - 48; }
    friend bool operator==(const PageFormat&, const PageFormat&) = default;
};

inline constexpr PageFormat LETTER_PORTRAIT{816, 1056, 96};
inline constexpr PageFormat A3_LANDSCAPE{1584, 1123, 72};
inline constexpr PageFormat A2_LANDSCAPE{2245, 1587, 84};

// One text style of `insert`: font (a Tk font description), colour, height
// of one estimated line and the spacing given to each side of a line.
struct TextStyle {
    std::string_view name;
    std::string_view family;
    int size = 12;
    bool bold = false;
    std::string_view colour;
    int line_height = 18;
    int pady = 1;
};

// "document_title", "subtitle", "heading", "subheading", "body", "formula".
const std::array<TextStyle, 6>& text_styles();
// The style of `tag`; "body" for an unknown tag or none.
const TextStyle& text_style(std::optional<std::string_view> tag);

// The vertical spacing of `window_create`: one number for both sides, or a
// pair (top, bottom).  A list of any other length gives no spacing.
struct Pady {
    int top = 0;
    int bottom = 0;
    Pady() = default;
    Pady(int both) : top(both), bottom(both) {}  // NOLINT(google-explicit-constructor)
    Pady(std::initializer_list<int> items);      // NOLINT(google-explicit-constructor)
    static Pady of(const std::vector<int>& items);
};

// The widgets of one sheet.
struct PageWidgets {
    platform::tk::Widget page;     // the white sheet, fixed size
    platform::tk::Widget content;  // the writable area; every block goes into it
    platform::tk::Widget number;   // "Page i of N"
};

class PagedSolutionDocument {
public:
    // The Letter values; they stay here whatever format an instance uses.
    static constexpr int PAGE_WIDTH = 816;
    static constexpr int PAGE_HEIGHT = 1056;
    static constexpr int MARGIN = 96;
    static constexpr int CONTENT_HEIGHT = PAGE_HEIGHT - 2 * MARGIN - 48;
    static constexpr int CHARS_PER_LINE = 73;
    static constexpr double MIN_ZOOM = 0.65;
    static constexpr double MAX_ZOOM = 1.8;
    static constexpr std::string_view TAG_STEM = "DetailedDocumentNavigation";

    // Builds the canvas, the two scroll bars, the stack of sheets and the
    // first (Letter portrait) sheet inside `parent`; neither packs nor
    // enables navigation.  See the file comment for the lifetime.
    static PagedSolutionDocument& create(platform::tk::Interp& tk, const platform::tk::Widget& parent,
                                         std::string title = "Detailed Solution");
    // The live document whose navigation tag carries `number`, or null.
    static PagedSolutionDocument* find(long number);

    PagedSolutionDocument(const PagedSolutionDocument&) = delete;
    PagedSolutionDocument& operator=(const PagedSolutionDocument&) = delete;
    ~PagedSolutionDocument();

    // Lays the viewport out in the container: horizontal bar at the bottom,
    // vertical bar on the right, the canvas filling the rest.  `options` are
    // further pack options of the canvas (never -fill or -expand).
    void pack(const std::vector<platform::tk::Obj>& options = {});

    // -- Sheets and formats
    const platform::tk::Widget& content_parent() const { return pages_.back().content; }
    int content_width() const noexcept { return format_.content_width(); }
    int content_height() const noexcept { return format_.content_height(); }
    const PageFormat& page_format() const noexcept { return format_; }
    // Starts the next sheet when the current one has content and `height`
    // more pixels would not fit on it.
    void ensure_space(int height);
    // Each begins a fresh sheet unless the current one is still empty (then
    // nothing changes, not even the format).
    void start_page();
    void start_matrix_page(int columns);  // A2 landscape above 36 columns, else A3
    void start_portrait_page();
    void start_landscape_page();

    // -- Writing
    // One label per line of `value` in the style of `tag` ("body" when the
    // tag is unknown or none); an empty line only adds its gap.  `index` is
    // accepted for text-widget compatibility and ignored.
    void insert(std::string_view index, std::string_view value, std::optional<std::string_view> tag = std::nullopt);
    // Places `window`, already made as a child of content_parent(), whole:
    // centred in the content width at the writing position.  A block that
    // does not fit starts the next sheet first, except when the widget was
    // already made on the current sheet: then it stays there (overrunning,
    // which is logged) and the next block starts the next sheet.
    void window_create(std::string_view index, const platform::tk::Widget& window, Pady pady = {});
    // Drops one empty last sheet, numbers every sheet "Page i of N", updates
    // the scroll region and extends navigation to what was written.
    void finalize();
    // The document is read-only: options a writer sets on it are ignored.
    template <class... Options>
    void configure(Options&&...) noexcept {}

    // -- Wheel navigation
    static std::string wheel_mode(std::optional<int> state);
    void enable_navigation();
    void yview_scroll(int number, std::string_view what);
    void xview_scroll(int number, std::string_view what);
    // The handler of the navigation tag's wheel bindings (always "break").
    void on_navigation_wheel(const platform::tk::Event& event);

    // -- Reading zoom
    void set_zoom(double factor);
    void zoom_by(int direction);
    void reset_zoom() { set_zoom(1.0); }
    // The one zoom listener (none removes it); called at once with the factor.
    void set_zoom_callback(std::function<void(double)> callback);
    double zoom_factor() const noexcept { return zoom_; }

    // -- State, for the window and for tests
    const std::vector<PageWidgets>& pages() const noexcept { return pages_; }
    int page_count() const noexcept { return static_cast<int>(pages_.size()); }
    // "Page i of N" as the sheet's label shows it now (1-based i).
    std::string page_label_text(int page_number) const;
    // The sheet on which the top of the viewport lies, 1-based.
    int visible_page() const;
    int y() const noexcept { return y_; }
    const std::string& title() const noexcept { return title_; }
    const std::string& navigation_tag() const noexcept { return tag_; }
    bool navigation_enabled() const noexcept { return navigation_enabled_; }
    const platform::tk::Widget& canvas() const noexcept { return canvas_; }
    const platform::tk::Widget& stack() const noexcept { return stack_; }
    const platform::tk::Widget& vertical_scrollbar() const noexcept { return scroll_; }
    const platform::tk::Widget& horizontal_scrollbar() const noexcept { return hscroll_; }
    platform::tk::Interp& interp() const noexcept { return *tk_; }
    // How many widgets have natural values recorded (entries go with their
    // widgets).
    std::size_t recorded_widgets() const noexcept { return bases_.size(); }

private:
    struct Base;  // the natural place, font, wrap length and size of a widget

    PagedSolutionDocument(platform::tk::Interp& tk, const platform::tk::Widget& parent, std::string title);
    void new_page();
    bool needs_break(int height, bool keep_with_next) const;
    void space_for(int height, bool keep_with_next = false);
    void set_page_format(const PageFormat& format);
    void center_pages();
    void sync_scroll_region();
    void register_navigation_widgets(const platform::tk::Widget& parent);
    void apply_page_zoom(std::size_t page_index);
    void scale_placed_widgets(const platform::tk::Widget& parent, double scale);
    void scale_widget(const std::string& path, double scale);
    Base& base_of(const std::string& path);
    void forget(const std::string& path);

    platform::tk::Interp* tk_;
    long number_;
    std::string title_;
    std::string tag_;       // navigation tag
    std::string base_tag_;  // on every widget with base values: <Destroy> drops them
    std::vector<PageWidgets> pages_;
    std::vector<PageFormat> page_formats_;  // the format of each sheet
    std::vector<int> left_y_;               // the writing position each earlier sheet was left at
    int y_ = 0;
    double zoom_ = 1.0;
    std::function<void(double)> zoom_callback_;
    bool navigation_enabled_ = false;
    PageFormat format_ = LETTER_PORTRAIT;
    platform::tk::Widget container_;
    platform::tk::Widget canvas_, scroll_, hscroll_, stack_;
    std::string stack_window_;
    std::unordered_map<std::string, std::unique_ptr<Base>> bases_;
    std::vector<platform::tk::Binding> bindings_;
    std::vector<platform::tk::Binding> wheel_bindings_;
};

// Round half to even, as every zoomed pixel value and font size is rounded.
int zoom_round(double value);

}  // namespace ui_tk::paged
