// The Tables tab of the solution viewer: one page per result table, each a
// GridTable with a "Copy table" button under it.
#include <string>
#include <vector>

#include "ui_tk/grid_table_tk.hpp"
#include "ui_tk/result_tables.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/applog.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace rt = result_tables;
using tk::Obj;
using tk::Widget;

namespace {
constexpr const char* TABLES_FAILED = "The result tables could not be built.";
constexpr const char* NO_RESULT = "No analysis result is held for this solution.";

void one_line(tk::Interp& tk, const Widget& parent, const char* text) {
    const Widget label = parent.child("message");
    tk.call({"label", label, "-text", text, "-background", "#ffffff", "-foreground", "#b91c1c", "-anchor", "w"});
    tk.call({"pack", label, "-fill", "x", "-padx", 12, "-pady", 12});
}
}  // namespace

std::string table_text(const std::vector<std::string>& cols, const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (std::size_t k = 0; k < cols.size(); ++k) text += (k ? "\t" : "") + cols[k];
    text += '\n';
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) text += '\n';
        for (std::size_t k = 0; k < rows[r].size(); ++k) text += (k ? "\t" : "") + rows[r][k];
    }
    return text;
}

void SolutionViewer::build_tables() {
    const Widget inner = tables.child("book");
    tk.call({"ttk::notebook", inner});
    tk.call({"pack", inner, "-fill", "both", "-expand", 1, "-padx", 6, "-pady", 6});
    const auto model = host.held_model();
    const auto result = host.held_result();
    const auto cls = host.held_classification();
    if (!model || !result) {
        one_line(tk, tables, NO_RESULT);
        return;
    }
    std::vector<rt::ResultTable> list;
    try {
        list = rt::for_display(rt::tables(*model, *result, cls.get()), cls.get());
    } catch (...) {
        // A table that cannot be built must not hide the worked solution.
        utils::applog::log_exception(TABLES_FAILED, std::current_exception());
        tk.call({"pack", "forget", inner});
        one_line(tk, tables, TABLES_FAILED);
        return;
    }
    const bool truss = cls && cls->structure_type() == "truss";
    int n = 0;
    for (rt::ResultTable& t : list) {
        const Widget page = inner.child("page" + std::to_string(n++));
        tk.call({"frame", page, "-background", "#ffffff"});
        tk.call({inner, "add", page, "-text", t.title});
        const Widget button = page.child("copy");
        auto cols = t.columns;
        auto rows = t.rows;
        commands_.push_back(tk.command([this, cols, rows] { copy_table(cols, rows); }));
        tk.call({"ttk::button", button, "-text", "Copy table", "-command", commands_.back()});
        tk.call({"pack", button, "-side", "bottom", "-anchor", "e", "-pady", 4});
        const auto grid = GridTable::create(tk, page.child("grid"), std::move(t.columns), std::move(t.rows),
                                            rt::TEXT_COLUMNS());
        tk.call({"pack", grid->frame, "-fill", "both", "-expand", 1});
        if (truss && t.title.starts_with("Member forces")) tk.call({inner, "select", page});
    }
}

void SolutionViewer::copy_table(const std::vector<std::string>& cols,
                                const std::vector<std::vector<std::string>>& rows) {
    const Widget root = host.root_window();
    tk.call({"clipboard", "clear", "-displayof", root});
    tk.call({"clipboard", "append", "-displayof", root, "--", table_text(cols, rows)});
    host.update_status("Table copied to the clipboard.");
}

}  // namespace ui_tk
