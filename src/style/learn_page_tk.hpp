// The Learn page: the reader of the Learn book on the Help workspace's Learn
// tab.  A header band; on the left a fixed 320 px contents pane with the
// search box, its status line and the tree of book parts and chapters; on
// the right the read-only reading page (call-out cards, tables, sketches and
// worked-example bars embedded as windows, equations as typeset images) over
// a bar with Previous, the position and Next.
//
//     style::learn_page::LearnPage* page = style::learn_page::build_learn_tab(app, tab);
//     if (page) page->open("moment_distribution");      // core::KeyError for an unknown id
//     page->filter("carry-over");                         // tree: 5.2 only, words marked
//
// Everything runs on the UI thread.  Equation images are cached for the
// interpreter's life per (reading page, TeX), failures too.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "learn/book.hpp"
#include "platform/tk/bridge.hpp"

namespace app {
class QuorvaneApp;
}

namespace style::learn_page {

class LearnPage {
public:
    // A widget whose size follows the reading page's width: kind "callout",
    // "bar", "label", "cell:N" or "figure" (which keeps its sketch).
    struct FluidItem {
        platform::tk::Widget widget;
        std::string kind;
        std::shared_ptr<const ::learn::FigureSpec> spec;
    };

    // Empties `parent` and builds the page in it (no chapter open yet).
    // Throws learn::BookLoadError when the book cannot be read.
    LearnPage(platform::tk::Interp& tk, const platform::tk::Widget& parent);
    ~LearnPage();
    LearnPage(const LearnPage&) = delete;
    LearnPage& operator=(const LearnPage&) = delete;

    // Shows a chapter; an id the book does not hold throws
    // learn::ChapterNotFound (a core::KeyError) and changes nothing.
    void open(const std::string& section_id);
    // Rebuilds the contents tree for `query`, writes the status line, marks
    // the words on the page; answers the matching ids in reading order.
    std::vector<std::string> filter(const std::string& query);
    // Moves `delta` chapters along the book (the first chapter before any).
    void step(int delta);
    // Fits the registered widgets to the reading page's width.
    void reflow();
    // Everything the reading page shows, with the texts of its embedded
    // labels (hidden answers included).
    std::string visible_text();

    const std::string& current() const { return current_; }
    const std::vector<std::string>& order() const { return order_; }
    const std::vector<FluidItem>& fluid() const { return fluid_; }
    std::size_t image_count() const { return images_.size(); }
    // Question text -> (answer label, Show/Hide answer button).
    const std::map<std::string, std::pair<platform::tk::Widget, platform::tk::Widget>>& answers() const {
        return answers_;
    }
    const platform::tk::Widget& text() const { return text_; }
    const platform::tk::Widget& tree() const { return tree_; }
    const platform::tk::Widget& search_entry() const { return search_entry_; }
    const platform::tk::Widget& search_status() const { return search_status_; }
    const platform::tk::Widget& prev_button() const { return prev_button_; }
    const platform::tk::Widget& next_button() const { return next_button_; }
    const platform::tk::Widget& position() const { return position_; }
    const platform::tk::Widget& side() const { return side_; }
    platform::tk::Var& query() { return query_; }

private:
    void build();
    platform::tk::Widget nav_button(const platform::tk::Widget& parent, platform::tk::Command& command);
    void strut(const platform::tk::Widget& frame, std::string_view bg, const char* kind);
    void tags();
    void blocks(const std::vector<::learn::Block>& list, const std::vector<std::string>& extra);
    void inline_run(std::string_view run, const std::vector<std::string>& tags);
    void insert(std::string_view chars, const std::vector<std::string>& tags);
    void tag_line(const std::vector<std::string>& tags);
    void window(const platform::tk::Widget& widget, const std::vector<std::string>& extra, bool center = false);
    void equation(const ::learn::Eq& eq, const std::vector<std::string>& extra);
    platform::tk::Widget callout(const ::learn::Block& block);
    platform::tk::Widget example_bar(const std::string& title);
    platform::tk::Widget figure(const std::shared_ptr<const ::learn::FigureSpec>& spec, std::string_view bg);
    platform::tk::Widget table(const ::learn::Table& t, std::string_view bg);
    platform::tk::Widget label(const platform::tk::Widget& parent, std::string_view text, std::string_view bg,
                               std::string_view fg, int size, std::string_view style = "");
    void forward_wheel(const platform::tk::Widget& widget);
    void highlight(const std::string& query);
    void on_select();

    platform::tk::Interp& tk_;
    platform::tk::Widget parent_;
    std::string current_;
    std::vector<std::string> order_;
    std::vector<FluidItem> fluid_;
    std::vector<std::string> images_;  // photo names shown on the page
    std::map<std::string, std::pair<platform::tk::Widget, platform::tk::Widget>> answers_;

    platform::tk::Var query_;
    platform::tk::Widget search_entry_, search_status_, tree_, prev_button_, next_button_, position_, text_, side_;
    std::string wheel_tag_;
    std::vector<platform::tk::Binding> bindings_;
    platform::tk::Command prev_command_, next_command_;
    std::vector<platform::tk::Command> chapter_commands_;  // answer toggles of the open chapter
    platform::tk::Timer reflow_timer_;
};

// Makes the page in `parent`, keeps it for `app` (while `parent` lives) and
// opens the book's first chapter.
LearnPage& build_page(app::QuorvaneApp& app, const platform::tk::Widget& parent);
// The page build_page made for `app`, or null.
LearnPage* learn_page(app::QuorvaneApp& app);
// The Learn tab: build_page, or, when the book cannot be loaded, the tab
// says "The Learn book could not be loaded." with the file and the reason
// and null comes back.
LearnPage* build_learn_tab(app::QuorvaneApp& app, const platform::tk::Widget& parent);

// Draws `spec` on a Tk canvas fitted to `width` and sizes the canvas to it;
// answers the height.
int draw_figure(platform::tk::Interp& tk, const platform::tk::Widget& canvas, const ::learn::FigureSpec& spec,
                int width);

}  // namespace style::learn_page
