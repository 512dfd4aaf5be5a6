// The Tables tab of the solution viewer: one page per result table, each a
// GridTable with a "Copy table" button under it.
#include <exception>
#include <memory>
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
constexpr const char* BUILDING = "Building the tables\u2026";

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

// The rows a worker made: the tables, or the failure to make them.
struct SolutionViewer::TableRows {
    std::vector<rt::ResultTable> list;
    std::exception_ptr failure;
    bool truss = false;
};

void SolutionViewer::build_tables() {
    const Widget inner = tables.child("book");
    tk.call({"ttk::notebook", inner});
    tk.call({"pack", inner, "-fill", "both", "-expand", 1, "-padx", 6, "-pady", 6});
    const auto model = host.held_model();
    const auto result = host.held_result();
    const auto cls = host.held_classification();
    if (!model || !result) {
        one_line(tk, tables, NO_RESULT);
        tables_ready_ = true;
        return;
    }
    const Widget waiting = tables.child("building");
    tk.call({"label", waiting, "-text", BUILDING, "-background", "#ffffff", "-foreground", "#475569", "-anchor", "w"});
    tk.call({"pack", waiting, "-fill", "x", "-padx", 12, "-pady", 12, "-before", inner});
    const tk::Poster poster = tk.poster();
    std::weak_ptr<int> token = tables_token_;
    const auto make = [model, result, cls, poster, token, this] {
        auto made = std::make_shared<TableRows>();
        try {
            made->list = rt::for_display(rt::tables(*model, *result, cls.get()), cls.get());
            made->truss = cls && cls->structure_type() == "truss";
        } catch (...) {
            made->failure = std::current_exception();
        }
        poster.post([made, token, this]() mutable {
            if (token.expired()) return;  // the viewer went meanwhile
            fill_tables(*made);
        });
    };
    try {
        tables_worker_ = utils::applog::spawn("result tables", make);
    } catch (const std::exception&) {
        make();  // no thread to be had: made here, shown from the event loop
    }
}

void SolutionViewer::fill_tables(TableRows& made) {
    tables_ready_ = true;
    const Widget inner = tables.child("book");
    if (tk.exists(tables.child("building"))) tk.call({"destroy", tables.child("building")});
    if (!tk.exists(inner)) return;
    if (made.failure) {
        // A table that cannot be built must not hide the worked solution.
        utils::applog::log_exception(TABLES_FAILED, made.failure);
        tk.call({"pack", "forget", inner});
        one_line(tk, tables, TABLES_FAILED);
        return;
    }
    int n = 0;
    for (rt::ResultTable& t : made.list) {
        const Widget page = inner.child("page" + std::to_string(n++));
        tk.call({"frame", page, "-background", "#ffffff"});
        tk.call({inner, "add", page, "-text", t.title});
        const Widget button = page.child("copy");
        const auto grid = GridTable::create(tk, page.child("grid"), std::move(t.columns), std::move(t.rows),
                                            rt::TEXT_COLUMNS());
        // The button copies what its grid holds.
        commands_.push_back(tk.command([this, held = std::weak_ptr<GridTable>(grid)] {
            if (const auto g = held.lock()) copy_table(g->columns, g->rows);
        }));
        tk.call({"ttk::button", button, "-text", "Copy table", "-command", commands_.back()});
        tk.call({"pack", button, "-side", "bottom", "-anchor", "e", "-pady", 4});
        tk.call({"pack", grid->frame, "-fill", "both", "-expand", 1});
        if (made.truss && t.title.starts_with("Member forces")) tk.call({inner, "select", page});
    }
    try {
        install_local_keys();
    } catch (const tk::TclError&) {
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
