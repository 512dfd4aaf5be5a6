// The Geometry panel's pages: the Nodes table (engineering +Y up, a "New"
// row for typed joints, import buttons), the Members table and the
// Supports table, filled from the drawing store.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <cmath>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <map>
#include <tuple>

#include "app/analysis_model.hpp"
#include "core/numtext.hpp"
#include "draw/coordinate_commands_tk.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/support_commands_tk.hpp"
#include "draw/view_tk.hpp"
#include "style/controls_tk.hpp"
#include "style/side_panels_common_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "style/side_panels_tk.hpp"
#include "style/workspace_switch_tk.hpp"

namespace style::style {

namespace {

using namespace side_panels;

// The drawing's own unit, metres, whatever display system is chosen: the
// headings say so, and where four coordinates share a narrow table, its
// hint line.
constexpr Column NODE_COLUMNS[] = {{"node", "Node", 65}, {"x", "X (m)", 130}, {"y", "Y (m, + up)", 130}};
constexpr Column MEMBER_COLUMNS[] = {{"member", "Member", 58}, {"x1", "X1", 40},         {"y1", "Y1 \u2191", 40},
                                     {"x2", "X2", 40},         {"y2", "Y2 \u2191", 40},  {"length", "L (m)", 50},
                                     {"role", "Role", 78}};
constexpr std::string_view MEMBER_HINT = "Ends and lengths in m, +Y up, whatever the display units.";
constexpr Column SUPPORT_COLUMNS[] = {{"node", "Support", 54},
                                      {"type", "Type", 56},
                                      {"restrains", "Restrains", 104},
                                      {"reactions", "Reactions", 68},
                                      {"direction", "Direction", 64}};

// One row of a table as it was inserted: id, cells and stripe tag.
struct TableRow {
    std::string id;
    std::vector<std::string> cells;
    const char* stripe = "";
    bool operator==(const TableRow& o) const {
        return id == o.id && cells == o.cells && std::string_view(stripe) == o.stripe;
    }
};

struct GeometryState {
    Handles h;
    tk::Widget node_table, member_table, support_table;
    app::SidePanelHooks::CoordinateDraft draft;
    // The refill guard: selection events during a refill, and until the
    // idle queue runs after the newest one, are the refill's own.
    bool active = false;
    bool suppress_events = false;
    long long generation = 0;
    tk::Timer release;
    tk::Timer click_open;  // the cell entry of a click, after the table's own press handling
    // The rows each table was last filled with: a refill whose rows are the
    // same leaves the table as it stands and only sets its selection.
    std::vector<TableRow> node_rows, member_rows, support_rows;
};

const char* stripe(std::size_t i) { return i % 2 == 0 ? "geometry-even" : "geometry-odd"; }

// Sort key of a display name: shorter first, then by character; rows
// without a letter name as "~" and the six-digit id, after the named ones.
std::pair<std::size_t, std::string> name_key(const std::string& name, const std::string& plain, draw::Id id) {
    if (name == plain) {
        std::string digits = core::num::integer(id);
        if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
        const std::string key = "~" + digits;
        return {key.size(), key};
    }
    return {name.size(), name};
}

// Every column of `tree` at least as wide as its widest cell, so that a
// coordinate such as -12.3457 or the role "Beam/Frame" reads whole, and no
// narrower than it was made; the table keeps stretching to its page, and one
// wider than its page scrolls sideways.
void fit_columns_to_cells(tk::Interp& t, const tk::Widget& tree, std::span<const Column> columns,
                          const std::vector<std::vector<std::string>>& rows) {
    const std::string font = text_tips::tree_font(t, tree, false);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        long long need = 0;
        for (const auto& row : rows) {
            if (c < row.size()) need = std::max(need, t.call({"font", "measure", font, row[c]}).as_int());
        }
        need = std::min(need > 0 ? need + 12 : 0, WIDEST_FITTED_COLUMN);  // the cell's padding and a little air
        t.call({tree, "column", columns[c].key, "-width", std::max<long long>(columns[c].width, need), "-minwidth",
                std::max<long long>(20, need)});
    }
}

// Fills `tree` with `rows` unless it holds them already (`shown`), then
// selects the rows of `selected` in one step.  True when the rows changed.
bool fill_table(tk::Interp& t, const tk::Widget& tree, std::vector<TableRow>&& rows, std::vector<TableRow>& shown,
                const std::set<std::string>& selected) {
    const bool changed = rows != shown;
    if (changed) {
        shown.clear();
        clear_rows(t, tree);
        for (const TableRow& r : rows) {
            insert_row(t, tree, r.id, std::vector<tk::Obj>(r.cells.begin(), r.cells.end()), r.stripe);
        }
        shown = std::move(rows);
    }
    std::vector<std::string> picked;
    for (const TableRow& r : shown) {
        if (selected.count(r.id)) picked.push_back(r.id);
    }
    // A selection set, even to the rows already selected, draws the whole
    // table again: with every joint of a large frame selected that is more
    // than the placement of a load on all its members costs elsewhere.
    if (!changed) {
        std::vector<std::string> now = t.call({tree, "selection"}).as_strings();
        std::vector<std::string> wanted = picked;
        std::sort(now.begin(), now.end());
        std::sort(wanted.begin(), wanted.end());
        if (now == wanted) return false;
    }
    t.call({tree, "selection", "set", tk::Obj(picked)});
    return changed;
}

void refill(app::QuorvaneApp& app, GeometryState& s) {
    tk::Interp& t = app.tk;
    std::set<std::string> sel_rows;
    if (app.dg) {
        for (draw::Id id : app.dg->sel_nodes) sel_rows.insert("node-" + core::num::integer(id));
        for (draw::Id id : app.dg->sel_members) sel_rows.insert("member-" + core::num::integer(id));
    }
    s.active = true;
    try {
        const draw::DrawingStore empty;
        const draw::DrawingStore& dg = app.dg ? *app.dg : empty;
        // The names once for the whole table: a lookup each would copy them all.
        const draw::Names names = draw::names(app);
        // Each coordinate written once: a frame repeats a few of them many times.
        std::unordered_map<std::uint64_t, std::string> written;
        const auto table_number = [&written](double value) {
            const double v = value + 0.0;  // -0 as 0
            if (std::isnan(v)) return ::style::style::table_number(v);
            const auto [it, fresh] = written.try_emplace(std::bit_cast<std::uint64_t>(v));
            if (fresh) it->second = ::style::style::table_number(v);
            return it->second;
        };
        struct Named {
            std::pair<std::size_t, std::string> key;
            std::string name;
            std::size_t index;
        };
        std::vector<Named> joints;
        for (std::size_t i = 0; i < dg.nodes.size(); ++i) {
            const draw::Id id = dg.nodes[i].id;
            const std::string name = names.joint(id);
            joints.push_back({name_key(name, "N" + core::num::integer(id), id), name, i});
        }
        std::stable_sort(joints.begin(), joints.end(), [](const Named& a, const Named& b) { return a.key < b.key; });
        std::vector<TableRow> node_rows;
        node_rows.reserve(joints.size() + 1);
        for (std::size_t i = 0; i < joints.size(); ++i) {
            const draw::NodeRow& n = dg.nodes[joints[i].index];
            node_rows.push_back({"node-" + core::num::integer(n.id),
                                 {joints[i].name, table_number(n.x), table_number(-n.y)},
                                 stripe(i)});
        }
        node_rows.push_back({"new-coordinate", {"New", s.draft.x, s.draft.y}, stripe(joints.size())});
        fill_table(t, s.node_table, std::move(node_rows), s.node_rows, sel_rows);

        std::vector<Named> members;
        for (std::size_t i = 0; i < dg.members.size(); ++i) {
            const draw::Id id = dg.members[i].id;
            const std::string name = names.member(id);
            members.push_back({name_key(name, "M" + core::num::integer(id), id), name, i});
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const Named& a, const Named& b) { return a.key < b.key; });
        std::vector<TableRow> member_rows;
        member_rows.reserve(members.size());
        const std::string reading = app::structure_type_panel_text(&dg);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const draw::MemberRow& m = dg.members[members[i].index];
            const double dx = m.x1 - m.x0, dy = m.y1 - m.y0;
            const double length = std::sqrt(dx * dx + dy * dy);
            member_rows.push_back({"member-" + core::num::integer(m.id),
                                   {members[i].name, table_number(m.x0), table_number(-m.y0), table_number(m.x1),
                                    table_number(-m.y1), table_number(length),
                                    app::member_role_text(reading, dg.member_roles.contains(m.id))},
                                   stripe(i)});
        }
        if (fill_table(t, s.member_table, std::move(member_rows), s.member_rows, sel_rows)) {
            std::vector<std::vector<std::string>> cells;
            cells.reserve(s.member_rows.size());
            for (const TableRow& r : s.member_rows) cells.push_back(r.cells);
            fit_columns_to_cells(t, s.member_table, MEMBER_COLUMNS, cells);
        }

        const std::vector<SupportTableRow> rows = support_rows(dg);
        std::vector<TableRow> support_table_rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SupportTableRow& r = rows[i];
            support_table_rows.push_back({"support-" + core::num::integer(r.node),
                                          {names.joint(r.node), r.type, r.restrains, r.reactions, r.direction},
                                          stripe(i)});
        }
        // A refill leaves no support row selected, as a fresh table has none.
        fill_table(t, s.support_table, std::move(support_table_rows), s.support_rows, {});
    } catch (const std::exception&) {
        // What was refilled stays; the guard below still settles.
    }
    s.active = false;
    s.suppress_events = true;
    const long long generation = ++s.generation;
    GeometryState* sp = &s;
    try {
        s.release = t.after_idle([sp, generation] {
            if (sp->generation == generation) sp->suppress_events = false;
        });
    } catch (const std::exception&) {
        s.suppress_events = false;
    }
}

void select_geometry(app::QuorvaneApp& app, GeometryState& s, const std::string& kind) {
    if (s.active || s.suppress_events) return;
    const tk::Widget& table = kind == "node" ? s.node_table : s.member_table;
    const std::string prefix = kind + "-";
    std::vector<std::int64_t> ids;
    for (const std::string& row : selection(app.tk, table)) {
        if (!row.starts_with(prefix)) continue;  // the New row
        if (const auto id = row_record_id(row)) ids.push_back(*id);
    }
    const auto& fn = app.hooks.side_panels.select_table_geometry;
    if (fn) {
        fn(app, kind, ids);
    } else {
        app.todo();
    }
}

void edit_coordinate_cell(app::QuorvaneApp& app, GeometryState& s, const tk::Event& e) {
    tk::Interp& t = app.tk;
    const std::string row = t.call({s.node_table, "identify", "row", e.x, e.y}).str();
    const std::string column = t.call({s.node_table, "identify", "column", e.x, e.y}).str();
    if (row.empty() || (column != "#2" && column != "#3")) return;
    if (t.call({s.node_table, "bbox", row, column}).as_list().empty()) return;
    const auto& fn = app.hooks.side_panels.open_coordinate_editor;
    if (fn) {
        fn(app, s.node_table, row, column, s.draft, [&app, &s] { refill(app, s); });
    } else {
        app.todo();
    }
}

void edit_support_row(app::QuorvaneApp& app, GeometryState& s) {
    const std::vector<std::string> rows = selection(app.tk, s.support_table);
    if (rows.empty() || !rows.front().starts_with("support-")) return;
    const auto id = row_record_id(rows.front());
    if (!id) return;
    const auto& fn = app.hooks.tools.change_selected_support;
    if (fn) {
        fn(app, *id);
    } else {
        app.todo();
    }
}

tk::Widget bordered_table(tk::Interp& t, const tk::Widget& page, const std::string& name,
                          std::span<const Column> columns, int height, std::string_view selectmode,
                          std::pair<int, int> pady) {
    const tk::Widget border = page.child(name + "_border");
    t.call({"frame", border, "-bg", BORDER});
    t.call({"pack", border, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::Obj::list({pady.first, pady.second})});
    const tk::Widget table = make_table(t, border.child(name), columns, height, "Geometry.Treeview", "center",
                                        {"-selectmode", selectmode});
    t.call({"pack", table, "-fill", "both", "-expand", 1, "-padx", 1, "-pady", 1});
    t.call({table, "tag", "configure", "geometry-even", "-background", "#ffffff"});
    t.call({table, "tag", "configure", "geometry-odd", "-background", "#f1f5f9"});
    return table;
}

tk::Widget page_hint(tk::Interp& t, const tk::Widget& path, std::string_view text) {
    t.call({"label", path, "-text", text, "-bg", FACE, "-fg", TEXT, "-justify", "left", "-anchor", "w",
            "-wraplength", 350, "-font", controls::tk_font("Segoe UI", 9)});
    t.call({"pack", path, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({8, 5})});
    return path;
}

// ---- the canvas following a pick in the node or member table ----

void select_table_geometry(app::QuorvaneApp& app, const std::string& kind, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;  // the last row taken out, or the New row alone
    draw::DrawingStore& dg = draw::store(app);
    const std::set<draw::Id> picked(ids.begin(), ids.end());
    if (kind == "node") {
        dg.sel_nodes = picked;
        dg.sel_members = {};
    } else {
        dg.sel_members = picked;
        dg.sel_nodes = {};
    }
    dg.sel_supports = {};
    dg.sel_loads = {};
    app.loads.selected_load_id.reset();
    auto guarded = [](auto&& f) {
        try {
            f();
        } catch (const std::exception&) {
        }
    };
    guarded([&] { app.set_select_mode(kind); });
    // One pass: the render draws the load overlays too.
    guarded([&] { draw::render(app, false); });
    guarded([&] {
        const std::size_t n = picked.size();
        app.update_status("Selected " + std::to_string(n) + " " + kind + (n == 1 ? "" : "s") +
                          " from Geometry Tables");
    });
}

// ---- the in-cell coordinate editor ----

std::string trim_text(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One open entry over a cell; its callbacks share `completed`, so Return
// and the focus-out that follows commit once.
struct CellEditor {
    std::string row, column, field;
    tk::Widget entry;
    std::string shown;  // the text the cell showed when the entry opened
    bool completed = false;
    std::vector<tk::Binding> bindings;
};

using Draft = app::SidePanelHooks::CoordinateDraft;

// Per table, released with it: the idle move to the next cell, and the
// current cell that Return, Tab and Shift+Tab moved to.  The current cell
// is marked, holds no entry and keeps no keyboard of its own: typing a
// number in the table opens its entry, any other key is the window's.
struct EditorSession {
    tk::Timer next;
    std::optional<std::pair<std::string, std::string>> current;  // row, column
    std::optional<tk::Widget> marker;
    std::vector<tk::Binding> marker_bindings;
    std::function<void()> open_current;  // the entry of the current cell
};

EditorSession& editor_session(tk::Interp& t, const tk::Widget& table) {
    static std::map<std::pair<const tk::Interp*, std::string>, std::weak_ptr<EditorSession>> sessions;
    std::erase_if(sessions, [](const auto& entry) { return entry.second.expired(); });
    const auto key = std::pair{&t, table.path()};
    auto held = sessions[key].lock();
    if (!held) {
        held = std::make_shared<EditorSession>();
        t.keep_while_exists(table, held);
        sessions[key] = held;
    }
    return *held;
}

void open_cell(app::QuorvaneApp& app, const tk::Widget& table, const std::string& row, const std::string& column,
               Draft& draft, const std::function<void()>& refresh, const std::optional<std::string>& typed);

void hide_marker(tk::Interp& t, EditorSession& session) {
    session.current.reset();
    try {
        if (session.marker && t.exists(*session.marker)) t.call({"place", "forget", *session.marker});
    } catch (const std::exception&) {
    }
}

// The text a cell shows: the draft on the New row.
std::string cell_text(tk::Interp& t, const tk::Widget& table, const std::string& row, const std::string& column,
                      const Draft& draft) {
    const bool x = column == "#2";
    if (row == "new-coordinate") return x ? draft.x : draft.y;
    return t.call({table, "set", row, x ? "x" : "y"}).str();
}

// Makes (row, column) the current cell: marked, the keyboard on the table.
void set_current_cell(app::QuorvaneApp& app, const tk::Widget& table, const std::string& row,
                      const std::string& column, Draft& draft, const std::function<void()>& refresh) {
    tk::Interp& t = app.tk;
    if (!t.exists(table) || !t.call({table, "exists", row}).as_bool()) return;
    EditorSession& session = editor_session(t, table);
    t.call({table, "see", row});
    const std::vector<long long> box = t.call({table, "bbox", row, column}).as_ints();
    if (box.size() != 4) return;
    if (!session.marker || !t.exists(*session.marker)) {
        session.marker = t.unique_child(table, "cell_cursor");
        t.call({"label", *session.marker, "-background", "#dbeafe", "-foreground", "#0f172a", "-relief", "solid",
                "-borderwidth", 1, "-anchor", "center", "-font", controls::tk_font("Segoe UI", 9)});
        EditorSession* sp = &session;
        session.marker_bindings.push_back(t.bind(*session.marker, "<ButtonRelease-1>", [sp](const tk::Event&) {
            if (sp->open_current) sp->open_current();
        }));
    }
    t.call({*session.marker, "configure", "-text", cell_text(t, table, row, column, draft)});
    t.call({"place", *session.marker, "-x", box[0], "-y", box[1], "-width", box[2], "-height", box[3]});
    t.call({table, "focus", row});
    t.call({"focus", table});
    session.current = std::pair{row, column};
    Draft* dp = &draft;
    session.open_current = [&app, table, row, column, dp, refresh] {
        open_cell(app, table, row, column, *dp, refresh, std::nullopt);
    };
}

// The cell after (`step` 1) or before (`step` -1) a cell: X and Y of a row,
// then the next row; the New row's Y goes back to its own X, the first
// row's X stays where it is.
std::pair<std::string, std::string> neighbour_cell(tk::Interp& t, const tk::Widget& table, const std::string& row,
                                                   const std::string& column, int step) {
    const auto other = [&](const char* which) {
        std::string r;
        try {
            if (t.call({table, "exists", row}).as_bool()) r = t.call({table, which, row}).str();
        } catch (const std::exception&) {
        }
        return r;
    };
    if (step > 0) {
        if (column == "#2") return {row, "#3"};
        const std::string next = other("next");
        return {next.empty() ? std::string("new-coordinate") : next, "#2"};
    }
    if (column == "#3") return {row, "#2"};
    const std::string prev = other("prev");
    return prev.empty() ? std::pair{row, column} : std::pair{prev, std::string("#3")};
}

void schedule_next_cell(app::QuorvaneApp& app, const tk::Widget& table, const CellEditor& ed, Draft& draft,
                        const std::function<void()>& refresh, int step) {
    tk::Interp& t = app.tk;
    const auto cell = neighbour_cell(t, table, ed.row, ed.column, step);
    const auto& target = cell.first;
    const auto& column = cell.second;
    Draft* dp = &draft;
    tk::Interp* tp = &t;
    editor_session(t, table).next = t.after_idle([&app, tp, table, target, column, dp, refresh] {
        if (!tp->exists(table)) return;
        set_current_cell(app, table, target, column, *dp, refresh);
    });
}

// Commits the entry's text; `step` 1 or -1 then moves to the next or the
// previous cell (Return and Tab, Shift+Tab), 0 stays (the focus left).
void commit_cell(app::QuorvaneApp& app, const tk::Widget& table, const std::shared_ptr<CellEditor>& ed,
                 Draft& draft, const std::function<void()>& refresh, int step) {
    tk::Interp& t = app.tk;
    if (ed->completed) return;
    ed->completed = true;
    std::string entered;
    try {
        entered = trim_text(t.call({ed->entry, "get"}).str());
    } catch (const std::exception&) {
    }
    try {
        t.call({"destroy", ed->entry});
    } catch (const std::exception&) {
    }
    const bool x_field = ed->field == "x";
    if (ed->row != "new-coordinate") {
        // The coordinate not edited, and a text left as shown, keep the
        // stored value exactly (the cells show six digits).
        const auto id = row_record_id(ed->row);
        const draw::NodeRow* joint = nullptr;
        if (id && app.dg) {
            for (const draw::NodeRow& n : app.dg->nodes)
                if (n.id == *id) joint = &n;
        }
        std::optional<double> value;
        if (joint) value = entered == ed->shown ? (x_field ? joint->x : -joint->y) : core::num::parse_real(entered);
        if (!joint || !value) {
            app.update_status("Coordinate value is invalid; no change made");
            refresh();
            return;
        }
        const double x = x_field ? *value : joint->x;
        const double y = x_field ? -joint->y : *value;
        const bool moved = draw::set_geometry_node_coordinates(app, std::to_string(*id), x, y);
        if (moved && step != 0) schedule_next_cell(app, table, *ed, draft, refresh, step);
        return;
    }
    (x_field ? draft.x : draft.y) = entered;
    auto show_draft = [&] {
        try {
            if (t.call({table, "exists", "new-coordinate"}).as_bool())
                t.call({table, "item", "new-coordinate", "-values", tk::Obj::list({"New", draft.x, draft.y})});
        } catch (const std::exception&) {
        }
    };
    if (draft.x.empty() || draft.y.empty()) {
        show_draft();
        if (step != 0) schedule_next_cell(app, table, *ed, draft, refresh, step);
        return;
    }
    const auto x = core::num::parse_real(draft.x), y = core::num::parse_real(draft.y);
    if (!x || !y) {
        app.update_status("Coordinate row is incomplete or invalid; no node created");
        show_draft();
        return;
    }
    const auto [created, skipped] = draw::add_geometry_coordinate_rows(app, {{*x, *y}});
    (void)skipped;
    if (created > 0) {
        draft.x.clear();
        draft.y.clear();
        show_draft();
        if (step != 0) schedule_next_cell(app, table, *ed, draft, refresh, step);
    }
}

// Opens an entry over the cell: with the cell's text selected, or with
// `typed` (the first key typed in the table) in place of it.
void open_cell(app::QuorvaneApp& app, const tk::Widget& table, const std::string& row, const std::string& column,
               Draft& draft, const std::function<void()>& refresh, const std::optional<std::string>& typed) {
    tk::Interp& t = app.tk;
    if (row.empty() || (column != "#2" && column != "#3")) return;
    if (!t.exists(table) || !t.call({table, "exists", row}).as_bool()) return;
    const std::vector<long long> box = t.call({table, "bbox", row, column}).as_ints();
    if (box.size() != 4) return;  // scrolled out of view
    hide_marker(t, editor_session(t, table));
    auto ed = std::make_shared<CellEditor>();
    ed->row = row;
    ed->column = column;
    ed->field = column == "#2" ? "x" : "y";
    ed->shown = cell_text(t, table, row, column, draft);
    ed->entry = t.unique_child(table, "cell_editor");
    t.call({"ttk::entry", ed->entry});
    t.call({ed->entry, "insert", 0, typed ? *typed : ed->shown});
    t.call({"place", ed->entry, "-x", box[0], "-y", box[1], "-width", box[2], "-height", box[3]});
    t.call({"focus", ed->entry});
    if (typed) {
        t.call({ed->entry, "icursor", "end"});
    } else {
        t.call({ed->entry, "selection", "range", 0, "end"});
    }
    std::weak_ptr<CellEditor> weak = ed;
    Draft* dp = &draft;
    const auto commit_on = [&](const char* sequence, int step) {
        ed->bindings.push_back(t.bind_break(ed->entry, sequence, [&app, table, weak, dp, refresh, step](const tk::Event&) {
            if (const auto self = weak.lock()) commit_cell(app, table, self, *dp, refresh, step);
            return true;
        }));
    };
    commit_on("<Return>", 1);
    commit_on("<KP_Enter>", 1);
    commit_on("<Tab>", 1);
    commit_on("<Shift-Tab>", -1);
    try {
        commit_on("<ISO_Left_Tab>", -1);  // Shift+Tab on X11
    } catch (const std::exception&) {
    }
    ed->bindings.push_back(t.bind(ed->entry, "<FocusOut>", [&app, table, weak, dp, refresh](const tk::Event&) {
        if (const auto self = weak.lock()) commit_cell(app, table, self, *dp, refresh, 0);
    }));
    t.keep_while_exists(ed->entry, ed);
}

void open_coordinate_editor(app::QuorvaneApp& app, const tk::Widget& table, const std::string& row,
                            const std::string& column, Draft& draft, const std::function<void()>& refresh) {
    open_cell(app, table, row, column, draft, refresh, std::nullopt);
}

// The keys of the Nodes table itself: a number typed opens the current
// cell (or the X of the focused row) with it; Return opens the current
// cell; Tab and Shift+Tab move the current cell.  Any other key is left to
// the window's shortcuts.
bool node_table_key(app::QuorvaneApp& app, GeometryState& s, const tk::Event& e) {
    tk::Interp& t = app.tk;
    const tk::Widget& table = s.node_table;
    EditorSession& session = editor_session(t, table);
    const std::function<void()> refresh = [&app, &s] { refill(app, s); };
    std::pair<std::string, std::string> cell;
    if (session.current) {
        cell = *session.current;
    } else {
        std::string row = t.call({table, "focus"}).str();
        if (row.empty() || !t.call({table, "exists", row}).as_bool()) row = "new-coordinate";
        cell = {row, "#2"};
    }
    const std::string& k = e.keysym;
    if (k == "Tab" || k == "ISO_Left_Tab") {
        if (!session.current) return false;  // the keyboard goes on to the next control
        const int step = k == "Tab" && (e.state & 1) == 0 ? 1 : -1;
        const auto [row, column] = neighbour_cell(t, table, cell.first, cell.second, step);
        set_current_cell(app, table, row, column, s.draft, refresh);
        return true;
    }
    if (k == "Return" || k == "KP_Enter") {
        if (!session.current) return false;
        open_cell(app, table, cell.first, cell.second, s.draft, refresh, std::nullopt);
        return true;
    }
    static constexpr std::string_view STARTS = "0123456789.-+";
    if (e.text.size() == 1 && STARTS.find(e.text[0]) != std::string_view::npos && (e.state & 4) == 0) {
        open_cell(app, table, cell.first, cell.second, s.draft, refresh, e.text);
        return true;
    }
    return false;
}

}  // namespace

void install_side_panel_hooks(app::Hooks& hooks) {
    draw::install_support_command_hooks(hooks);
    draw::install_coordinate_command_hooks(hooks);
    hooks.side_panels.select_table_geometry = select_table_geometry;
    hooks.side_panels.open_coordinate_editor = open_coordinate_editor;
    install_load_panel_hooks(hooks);
}

void build_geometry_pages(app::QuorvaneApp& app, DockedPanel& panel) {
    tk::Interp& t = app.tk;
    auto s = std::make_shared<GeometryState>();
    keep_with_workspace(app, s);
    const tk::Widget node_tab = panel.add_page("nodes", "Nodes");
    const tk::Widget member_tab = panel.add_page("members", "Members");
    const tk::Widget support_tab = panel.add_page("supports", "Supports");
    page_hint(t, node_tab.child("hint"),
              "+Y is up. Double-click an X or Y value to change it. To add a node, fill in X and Y on the New row.");
    t.call({"ttk::style", "configure", "Geometry.Treeview", "-background", "#ffffff", "-fieldbackground", "#ffffff",
            "-foreground", "#0f172a", "-rowheight", 25, "-borderwidth", 1, "-relief", "solid"});
    t.call({"ttk::style", "configure", "Geometry.Treeview.Heading", "-background", "#e2e8f0", "-foreground",
            "#1e293b", "-font", controls::tk_font("Segoe UI", 9, true), "-borderwidth", 1, "-relief", "solid"});
    s->node_table = bordered_table(t, node_tab, "node_table", NODE_COLUMNS, 8, "extended", {0, 7});
    page_hint(t, member_tab.child("hint"), MEMBER_HINT);
    s->member_table = bordered_table(t, member_tab, "member_table", MEMBER_COLUMNS, 10, "extended", {0, 8});
    {
        // Columns fitted to their values may be wider together than the page.
        const tk::Widget border(t.call({"winfo", "parent", s->member_table}).str());
        const tk::Widget bar = border.child("member_xbar");
        t.call({"ttk::scrollbar", bar, "-orient", "horizontal", "-command", tk::Obj::list({s->member_table, "xview"})});
        t.call({"pack", bar, "-side", "bottom", "-fill", "x", "-before", s->member_table});
        t.call({s->member_table, "configure", "-xscrollcommand", controls::autohide(t, bar)});
    }
    page_hint(t, support_tab.child("hint"), "Double-click a row to change that support.");
    s->support_table = bordered_table(t, support_tab, "support_table", SUPPORT_COLUMNS, 8, "browse", {0, 8});
    fit_headings(t, s->support_table, "restrains");
    text_tips::tree_tips(t, s->support_table);
    GeometryState* sp = s.get();
    s->h.bindings.push_back(
        t.bind(s->support_table, "<Double-1>", [&app, sp](const tk::Event&) { edit_support_row(app, *sp); }));
    s->h.bindings.push_back(t.bind(s->node_table, "<Double-1>", [&app, sp](const tk::Event& e) {
        sp->click_open.cancel();
        edit_coordinate_cell(app, *sp, e);
    }));
    // A click on an X or Y cell opens it too, once the table's own press
    // handling (which selects the row and takes the keyboard) is done; the
    // second press of a double click opens it at once instead.
    s->h.bindings.push_back(t.bind(s->node_table, "<Button-1>", [&app, sp](const tk::Event& e) {
        sp->click_open = app.tk.after_idle([&app, sp, e] {
            if (app.tk.exists(sp->node_table)) edit_coordinate_cell(app, *sp, e);
        });
    }));
    for (const char* key : {"<KeyPress>", "<Tab>", "<Shift-Tab>"}) {
        s->h.bindings.push_back(t.bind_break(s->node_table, key, [&app, sp](const tk::Event& e) {
            return node_table_key(app, *sp, e);
        }));
    }
    try {
        s->h.bindings.push_back(t.bind_break(s->node_table, "<ISO_Left_Tab>", [&app, sp](const tk::Event& e) {
            return node_table_key(app, *sp, e);
        }));
    } catch (const std::exception&) {
        // No such key symbol here.
    }
    s->h.bindings.push_back(t.bind(s->node_table, "<FocusOut>", [&app, sp](const tk::Event& e) {
        if (e.widget == sp->node_table.path()) hide_marker(app.tk, editor_session(app.tk, sp->node_table));
    }));
    s->h.bindings.push_back(t.bind(s->node_table, "<<TreeviewSelect>>",
                                   [&app, sp](const tk::Event&) { select_geometry(app, *sp, "node"); }));
    s->h.bindings.push_back(t.bind(s->member_table, "<<TreeviewSelect>>",
                                   [&app, sp](const tk::Event&) { select_geometry(app, *sp, "member"); }));
    const tk::Widget actions = node_tab.child("excel_node_actions");
    t.call({"frame", actions, "-bg", FACE});
    t.call({"pack", actions, "-side", "bottom", "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 8}), "-before",
            node_tab.child("node_table_border")});
    const tk::Widget import = controls::secondary(
        t, actions.child("import"), "Import nodes from Excel\u2026",
        slot_command(app, s->h, &app::SidePanelHooks::import_geometry_nodes_from_excel));
    t.call({"pack", import, "-side", "left"});
    const tk::Widget sample = controls::secondary(t, actions.child("sample"), "Example sheet",
                                                  slot_command(app, s->h, &app::SidePanelHooks::show_geometry_excel_sample));
    app.installed.geometry_sample_button = sample;
    t.call({"pack", sample, "-side", "left", "-padx", tk::Obj::list({7, 0})});
    app.installed.refresh_geometry_tables = [&app, sp] { refill(app, *sp); };
}

}  // namespace style::style
