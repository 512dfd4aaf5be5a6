#include "app/load_edits_tk.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

#include "app/app.hpp"
#include "app/load_commands_tk.hpp"
#include "app/undo_history.hpp"
#include "draw/hit_test.hpp"
#include "draw/view_tk.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/load_categories.hpp"
#include "logic/stores.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "ui_tk/messages.hpp"

namespace app {

namespace {

std::string num(std::int64_t v) { return core::num::integer(v); }

std::string labels(const std::vector<std::int64_t>& ids, const draw::Names& names) {
    std::string out;
    for (std::size_t k = 0; k < ids.size(); ++k) out += (k ? ", " : "") + names.member(ids[k]);
    return out;
}

bool separator(char c) { return c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c)); }

// The id of an upper-cased piece "<prefix><ASCII digits>", value ≥ 1 and
// small enough for an id; none otherwise.
std::optional<std::int64_t> member_id_of(const std::string& token, char prefix = 'M') {
    if (token.size() < 2 || token[0] != prefix) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t k = 1; k < token.size(); ++k) {
        const char c = token[k];
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

std::string target_label(QuorvaneApp& app, const logic::Load& l) {
    const draw::Names names = draw::names(app);
    if (l.scope.value_or("") == "member") {
        return l.member_id ? names.member(*l.member_id) : "M" + core::num::integer_or_none(l.member_id);
    }
    return l.node_id ? names.joint(*l.node_id) : "N" + core::num::integer_or_none(l.node_id);
}

void refresh_table(QuorvaneApp& app) {
    try {
        if (app.installed.refresh_load_assignment_table) app.installed.refresh_load_assignment_table();
    } catch (const std::exception&) {
    }
}

void redraw(QuorvaneApp& app) {
    if (app.hooks.view.redraw) app.hooks.view.redraw(app);
}

}  // namespace

std::optional<std::int64_t> parse_target(std::string_view text, char prefix) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string token;
    for (const char c : text) token += char(std::toupper(static_cast<unsigned char>(c)));
    return member_id_of(token, prefix);
}

MemberTargets parse_member_targets(std::string_view text, const draw::Names& names) {
    std::vector<std::int64_t> ids;
    std::vector<std::string> invalid;
    std::size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && separator(text[k])) ++k;
        std::string token;
        while (k < text.size() && !separator(text[k])) {
            token += char(std::toupper(static_cast<unsigned char>(text[k])));
            ++k;
        }
        if (token.empty()) continue;
        if (const auto id = member_id_of(token) ? member_id_of(token) : names.member_id(token)) {
            if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
        } else {
            invalid.push_back(token);
        }
    }
    if (!invalid.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < invalid.size(); ++i) joined += (i ? ", " : "") + invalid[i];
        return {std::nullopt, std::string(names.members_lettered() ? "Use member names or IDs such as AB, M2. Invalid target(s): "
                                                        : "Use member IDs such as M1, M2. Invalid target(s): ") +
                                  joined + "."};
    }
    return {ids, std::nullopt};
}

ValidatedMembers validate_member_targets(const draw::DrawingStore& dg, const std::vector<std::int64_t>& ids,
                                         const draw::Names& names) {
    std::map<std::int64_t, draw::MemberRow> rows;
    for (const auto& m : dg.members) rows[m.id] = m;
    std::vector<std::int64_t> missing, zero;
    for (const auto id : ids) {
        if (!rows.count(id)) missing.push_back(id);
    }
    if (!missing.empty()) return {std::nullopt, "Not possible: member(s) " + labels(missing, names) + " do not exist."};
    for (const auto id : ids) {
        const auto& r = rows.at(id);
        if (std::hypot(r.x1 - r.x0, r.y1 - r.y0) <= 1e-9) zero.push_back(id);
    }
    if (!zero.empty()) return {std::nullopt, "Not possible: member(s) " + labels(zero, names) + " have zero length."};
    return {rows, std::nullopt};
}

std::optional<std::string> replace_service_load_member_targets(const draw::DrawingStore& dg,
                                                               const logic::LoadPtr& definition,
                                                               const std::vector<std::int64_t>& ids,
                                                               std::vector<std::int64_t>* added) {
    const auto checked = validate_member_targets(dg, ids);
    if (checked.message) return checked.message;
    // A member that stays listed keeps its placement as it was made: its
    // position, span and the angle a click gave it.
    const std::set<std::int64_t> listed(ids.begin(), ids.end());
    std::set<std::int64_t> kept;
    std::vector<std::int64_t> gone;
    for (const auto& l : logic::list_loads()) {
        if (!l->definition_id || *l->definition_id != definition->id) continue;
        if (l->scope == "member" && l->member_id && listed.contains(*l->member_id)) kept.insert(*l->member_id);
        else gone.push_back(l->id);
    }
    logic::delete_loads(gone);
    std::vector<std::string> targets;
    std::set<std::string> listed_targets;
    std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
    for (const auto id : ids) {
        std::string target = "M" + num(id);
        if (!listed_targets.insert(target).second) continue;
        targets.push_back(std::move(target));
        if (kept.contains(id)) continue;
        const auto& r = checked.rows->at(id);
        plan.emplace_back(id, bulk_member_load_copy(*definition, r.x0, r.y0, r.x1, r.y1));
        if (added) added->push_back(id);
    }
    logic::apply_loads_to_members(plan);
    definition->applied_targets = std::move(targets);
    return std::nullopt;
}

MemberEnds member_end_names(const draw::DrawingStore& dg, const draw::Names& names,
                            const std::vector<std::int64_t>& member_ids) {
    MemberEnds out{"Start joint (first end)", "End joint (second end)"};
    const auto joint_at = [&dg, &names](double x, double y) -> std::optional<std::string> {
        for (const auto& n : dg.nodes) {
            if (std::abs(n.x - x) < 1e-6 && std::abs(n.y - y) < 1e-6) return names.joint(n.id);
        }
        return std::nullopt;
    };
    std::vector<std::string> starts, ends;
    bool more = false;
    for (const std::int64_t id : member_ids) {
        const auto row = std::find_if(dg.members.begin(), dg.members.end(), [id](const auto& m) { return m.id == id; });
        if (row == dg.members.end()) continue;
        const auto a = joint_at(row->x0, row->y0), b = joint_at(row->x1, row->y1);
        if (!a || !b) continue;
        if (starts.size() == 3) {
            more = true;
            break;
        }
        starts.push_back(*a + " of " + names.member(id));
        ends.push_back(*b + " of " + names.member(id));
    }
    if (starts.empty()) return out;
    const auto list = [more](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
        return text + (more ? ", \u2026" : "");
    };
    return {"Start joint (" + list(starts) + ")", "End joint (" + list(ends) + ")"};
}

bool delete_placed_load(QuorvaneApp& app, std::int64_t load_id, bool confirm) {
    const auto placed = placed_load(load_id);
    if (!placed) {
        ui_tk::messages::showwarning(app.tk, "Delete Applied Load", "Select an applied load on the drawing.");
        return false;
    }
    const std::string target = target_label(app, *placed);
    const std::string number = num(placed->library_number());
    if (confirm && !ui_tk::messages::askyesno(app.tk, "Delete Applied Load",
                                               "Remove load #" + number + " from " + target +
                                                   "?\n\nThe reusable load will remain in the Load workspace.")) {
        return false;
    }
    const logic::Load snapshot = *placed;  // its own target list
    logic::delete_load(placed->id);
    push_undo(app, "Delete applied load", [&app, snapshot] {
        // That definition may sit on that target again by now: putting this
        // copy back would place it twice.
        for (const auto& l : logic::list_loads()) {
            if (l->definition_id && l->definition_id == snapshot.definition_id && l->scope == snapshot.scope &&
                (snapshot.scope.value_or("") == "member" ? l->member_id == snapshot.member_id
                                                         : l->node_id == snapshot.node_id)) {
                throw core::ValueError(std::string(logic::TARGET_TAKEN));
            }
        }
        auto restored = logic::restore_load_placement(std::make_shared<logic::Load>(snapshot));
        app.loads.selected_load_id = num(restored->id);
        if (app.dg) app.dg->sel_loads = {restored->id};
        refresh_table(app);
        redraw(app);
    });
    app.loads.selected_load_id.reset();
    if (app.dg) app.dg->sel_loads = {};
    refresh_table(app);
    redraw(app);
    app.update_status("Removed load #" + number + " from " + target +
                      "; its Load workspace definition was kept");
    return true;
}

void delete_selected_load_definition(QuorvaneApp& app) {
    const auto def = selected_load_definition(app);
    if (!def) {
        ui_tk::messages::showwarning(app.tk, "Delete Load", "Select a created load in the right-side Load Library first.");
        return;
    }
    if (!ui_tk::messages::askyesno(app.tk, "Delete Load",
                                   "Delete load #" + num(def->id) + " and all of its applied placements?")) {
        return;
    }
    // Copies of the definition and of every placement made from it: the
    // undo puts all of them back in one step.
    const auto definition = std::make_shared<logic::Load>(*def);
    std::vector<logic::LoadPtr> placements;
    for (const auto& l : logic::list_loads()) {
        if (l->definition_id == def->id) placements.push_back(std::make_shared<logic::Load>(*l));
    }
    logic::delete_load_definition(def->id);
    push_undo(app, "Delete load", [&app, definition, placements] {
        std::set<std::int64_t> taken;
        for (const auto& l : logic::list_loads()) taken.insert(l->id);
        if (taken.contains(definition->id)) throw core::ValueError("Load #" + num(definition->id) + " exists again.");
        for (const auto& p : placements) {
            if (taken.contains(p->id)) throw core::ValueError("Load #" + num(p->id) + " exists again.");
        }
        std::vector<logic::LoadPtr> copies;
        copies.reserve(placements.size());
        for (const auto& p : placements) copies.push_back(std::make_shared<logic::Load>(*p));
        logic::save_load(std::make_shared<logic::Load>(*definition));
        logic::restore_load_placements(copies);
        app.loads.selected_load_definition_id = num(definition->id);
        refresh_table(app);
        redraw(app);
    });
    app.loads.selected_load_id.reset();
    app.loads.selected_load_definition_id.reset();
    refresh_table(app);
    redraw(app);
    app.update_status("Deleted load #" + num(def->id));
}

void edit_selected_load_entry(QuorvaneApp& app, std::optional<std::int64_t> combination_index) {
    if (combination_index) {
        if (*combination_index < 0 ||
            std::size_t(*combination_index) >= app.loads.generated_load_combinations.size()) {
            ui_tk::messages::showwarning(app.tk, "Edit Load Combination",
                                         "The selected generated combination is no longer available.");
            return;
        }
        app.todo();  // the combination's target editor comes with the combinations
        return;
    }
    edit_selected_load_definition(app);
}

namespace {

namespace tk = platform::tk;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TYPE_LABELS{{
    {"Point", "point"},
    {"UDL", "udl"},
    {"Triangular", "triangle"},
    {"Trapezoidal", "trapezoid"},
    {"Parabolic", "parabola"},
    {"Moment", "moment"},
    {"Lateral", "lateral"},
}};

using core::text::lower;

std::string title_case(std::string s) {
    bool start = true;
    for (char& c : s) {
        c = start ? char(std::toupper(static_cast<unsigned char>(c))) : char(std::tolower(static_cast<unsigned char>(c)));
        start = std::isspace(static_cast<unsigned char>(c)) || c == '-';
    }
    return s;
}

double or0(const std::optional<double>& v) { return v ? *v : 0.0; }

}  // namespace

void edit_selected_load_definition(QuorvaneApp& app) {
    const auto load = selected_load_definition(app);
    if (!load) {
        ui_tk::messages::showwarning(app.tk, "Edit Load", "Select a created load in the right-side Load Library first.");
        return;
    }
    auto& dlg = ui_tk::TechnicalDialog::open(app, "Edit Load #" + num(load->id),
                                             {.subtitle = "Change the load definition and the members it is applied to"});
    const std::string kind = lower(load->type.value_or(""));
    std::string type_label = "Point";
    for (const auto& [l, k] : TYPE_LABELS) {
        if (k == kind) type_label = l;
    }
    const std::string saved_category = load->category.value_or("Dead");
    std::string custom_name;
    if (saved_category.starts_with("Custom:")) {
        std::string rest = saved_category.substr(saved_category.find(':') + 1);
        const auto b = rest.find_first_not_of(" \t\n"), e = rest.find_last_not_of(" \t\n");
        custom_name = b == std::string::npos ? "" : rest.substr(b, e - b + 1);
    }
    double value = 0.0;
    if (kind == "point") value = or0(load->P_kN);
    else if (kind == "udl") value = or0(load->w_kNpm);
    else if (kind == "triangle" || kind == "parabola") value = or0(load->wmax_kNpm);
    else if (kind == "trapezoid") value = or0(load->w1_kNpm);
    else value = std::abs(or0(load->M_kNm));
    const double value_2 = kind == "trapezoid" ? or0(load->w2_kNpm) : or0(load->wmax_kNpm);
    std::string dir;
    if (kind == "moment") {
        dir = or0(load->M_kNm) >= 0.0 ? "Clockwise" : "Counter-Clockwise";
    } else {
        dir = title_case(load->axis_dir && !load->axis_dir->empty() ? *load->axis_dir
                                                                     : logic::default_load_direction(kind));
    }
    std::vector<std::string> member_targets, node_targets;
    for (const auto& t : load->applied_targets) {
        if (t.empty()) continue;
        const char c = char(std::toupper(static_cast<unsigned char>(t[0])));
        if (c == 'M') member_targets.push_back(t);
        if (c == 'N') node_targets.push_back(t);
    }
    const draw::Names names = draw::names(app);
    auto join = [&names](const std::vector<std::string>& v) {
        std::string out;
        for (std::size_t k = 0; k < v.size(); ++k) out += (k ? ", " : "") + names.target(v[k]);
        return out;
    };

    auto& typ = dlg.var(type_label);
    auto& category = dlg.var(logic::category_choice(saved_category));
    auto& custom = dlg.var(custom_name);
    auto& magnitude = dlg.var(core::num::general(value, 6));
    auto& magnitude_2 = dlg.var(core::num::general(value_2, 6));
    auto& direction = dlg.var(dir);
    std::vector<std::int64_t> applied_members;
    for (const auto& t : member_targets) {
        if (const auto id = names.member_id(t)) applied_members.push_back(*id);
    }
    const MemberEnds ends = member_end_names(app.dg ? *app.dg : draw::DrawingStore{}, names, applied_members);
    auto& triangle_zero = dlg.var(load->direction == std::optional<std::string>("RtoL") ? ends.end : ends.start);
    auto& target_members = dlg.var(join(member_targets));

    std::vector<std::string> categories, suggestions;
    for (const auto c : logic::LOAD_CATEGORY_CHOICES) categories.emplace_back(c);
    for (const auto c : logic::CUSTOM_LOAD_NAME_SUGGESTIONS) suggestions.emplace_back(c);
    const std::string unit = kind == "point" || kind == "lateral" ? "kN" : kind == "moment" ? "kN\u00b7m" : "kN/m";

    dlg.section("Definition");
    const tk::Widget type_entry = dlg.field("Load type", typ, {.width = 30});
    app.tk.call({type_entry, "configure", "-state", "readonly", "-readonlybackground", "#eef2f4"});
    dlg.choice("Category", category, categories, {.width = 28});
    const tk::Widget custom_box = dlg.choice("Custom name", custom, suggestions, {.width = 28, .editable = true});
    dlg.section("Magnitude and direction");
    const tk::Widget magnitude_input = dlg.field("Magnitude", magnitude, {.unit = unit});
    const tk::Widget magnitude_2_input = dlg.field(std::string(W2_AT_END), magnitude_2, {.unit = "kN/m"});
    const tk::Widget direction_box =
        dlg.choice("Direction", direction,
                   kind == "moment" ? std::vector<std::string>{"Clockwise", "Counter-Clockwise"}
                                    : std::vector<std::string>{"Down", "Up", "Left", "Right"},
                   {.width = 28});
    (void)direction_box;
    const tk::Widget zero_box =
        dlg.choice("Zero intensity at", triangle_zero, {ends.start, ends.end}, {.width = 28});
    dlg.section("Applied to");
    const tk::Widget target_entry = dlg.field("Applied members", target_members, {.width = 30});
    auto relabel = [&](const tk::Widget& w, const std::string& text) {
        if (auto l = dlg.row_label(w)) app.tk.call({*l, "configure", "-text", text});
    };
    if (kind == "trapezoid") relabel(magnitude_input, std::string(W1_AT_START));
    if (kind == "triangle") relabel(magnitude_input, "Peak intensity");
    dlg.set_visible(magnitude_2_input, kind == "trapezoid");
    dlg.set_visible(zero_box, kind == "triangle");
    auto custom_state = [&app, &category, custom_box](const std::string&) {
        app.tk.call({custom_box, "configure", "-state",
                     category.get() == "Customized Name (C)" ? "normal" : "disabled"});
    };
    category.on_write(custom_state);
    custom_state("");
    const bool node_bound = !node_targets.empty();
    if (node_bound) {
        target_members.set(join(load->applied_targets));
        app.tk.call({target_entry, "configure", "-state", "readonly", "-readonlybackground", "#eef2f4"});
        relabel(target_entry, "Applied targets");
    }
    auto& note = dlg.var(node_bound ? "This service load is applied to node target(s); member-target editing is "
                                      "unavailable for this row."
                                    : names.members_lettered() ? "Enter existing members by name or ID (for example AB, M2) to "
                                                      "change where this service load is applied."
                                                    : "Enter existing member IDs (for example M1, M2) to change where "
                                                      "this service load is applied.");
    dlg.note(note);

    auto save = [&app, &dlg, load, kind, node_bound, names, ends, &category, &custom, &magnitude, &magnitude_2,
                 &direction, &triangle_zero, &target_members, magnitude_input, magnitude_2_input, target_entry] {
        double v = 0.0, v2 = 0.0;
        try {
            v = finite_float(magnitude.get()) + 0.0;  // -0 is 0
        } catch (const core::ValueError&) {
            return dlg.set_error("Magnitude must be numeric.", magnitude_input);
        }
        if (kind == "trapezoid") {
            try {
                v2 = finite_float(magnitude_2.get()) + 0.0;
            } catch (const core::ValueError&) {
                return dlg.set_error("Enter a number for " + std::string(W2_AT_END) + ".", magnitude_2_input);
            }
        }
        if (const auto refusal = magnitudes_refusal(kind, v, v2))
            return dlg.set_error(refusal->message, refusal->second ? magnitude_2_input : magnitude_input);
        std::string category_value = logic::category_value(category.get());
        if (category.get() == "Customized Name (C)") {
            try {
                category_value = logic::custom_load_category(custom.get());
            } catch (const core::ValueError& e) {
                return dlg.set_error(e.what());
            }
        }
        std::optional<std::vector<std::int64_t>> ids;
        if (!node_bound) {
            const auto parsed = parse_member_targets(target_members.get(), names);
            if (parsed.message) return dlg.set_error(*parsed.message, target_entry);
            const auto checked = validate_member_targets(*app.dg, *parsed.ids, names);
            if (checked.message) return dlg.set_error(*checked.message, target_entry);
            ids = parsed.ids;
        }
        const std::string dir = lower(direction.get());
        const bool turned = lower(load->axis_dir.value_or("")) != dir;
        load->category = category_value;
        if (kind != "moment") load->axis_dir = dir;
        if (kind == "point" || kind == "lateral") load->P_kN = v;
        else if (kind == "udl") load->w_kNpm = v;
        else if (kind == "triangle") {
            load->wmax_kNpm = v;
            load->direction = triangle_zero.get() == ends.end ? "RtoL" : "LtoR";
        } else if (kind == "parabola") load->wmax_kNpm = v;
        else if (kind == "trapezoid") {
            load->w1_kNpm = v;
            load->w2_kNpm = v2;
        } else if (kind == "moment") load->M_kNm = logic::signed_moment_kNm(v, dir);
        std::vector<std::int64_t> added;
        logic::update_load_definition(load);
        if (ids) replace_service_load_member_targets(*app.dg, load, *ids, &added);
        if (app.dg && kind != "moment" && kind != "point" && kind != "lateral") {
            // Distributed copies laid along a member normal by a click keep
            // it, on the side of the new direction when that changed.
            for (const auto& l : logic::list_loads()) {
                if (l->definition_id != load->id || !l->angle_global_deg || !l->member_id) continue;
                if (turned) {
                    for (const auto& m : app.dg->members) {
                        if (m.id == *l->member_id) l->angle_global_deg = draw::member_load_angle_deg(m, load->axis_dir);
                    }
                }
                l->axis_dir.reset();
            }
        }
        dlg.close();
        redraw(app);
        const std::string kept = kept_direction_note(app, *load, added);
        app.update_status("Updated load #" + num(load->id) + " and its applied targets" + (kept.empty() ? "" : "." + kept));
    };
    dlg.actions("Save Changes", save, "Close");
    dlg.show(magnitude_input);
    try {
        app.tk.call({magnitude_input, "selection", "range", "0", "end"});
    } catch (const std::exception&) {
    }
}

void edit_placed_load(QuorvaneApp& app, std::int64_t load_id) {
    const auto placed = placed_load(load_id);
    if (!placed) {
        ui_tk::messages::showwarning(app.tk, "Edit Applied Load", "Select an applied load on the drawing.");
        return;
    }
    const logic::Load snapshot = *placed;
    const std::string kind = lower(snapshot.type.value_or(""));
    const bool is_member = snapshot.scope.value_or("") == "member";
    const char prefix = is_member ? 'M' : 'N';
    auto g = [](double v) { return core::num::general(v, 6); };
    double magnitude0 = 0.0;
    if (kind == "point") magnitude0 = or0(snapshot.P_kN);
    else if (kind == "moment") magnitude0 = std::abs(or0(snapshot.M_kNm));
    else if (kind == "udl") magnitude0 = or0(snapshot.w_kNpm);
    else if (kind == "trapezoid") magnitude0 = or0(snapshot.w1_kNpm);
    else magnitude0 = or0(snapshot.wmax_kNpm);
    double angle0 = 270.0;
    if (snapshot.angle_global_deg) {
        angle0 = *snapshot.angle_global_deg;
    } else {
        const std::string a = lower(snapshot.axis_dir.value_or(""));
        angle0 = a == "right" ? 0.0 : a == "up" ? 90.0 : a == "left" ? 180.0 : 270.0;
    }
    std::string upper_kind = kind;
    for (char& c : upper_kind) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Edit Applied Load #" + num(snapshot.library_number()),
        {.subtitle = snapshot.category.value_or("Load") + " " + upper_kind +
                     " \u2014 changes apply to this placement only; the Load workspace definition is kept"});
    const draw::Names names = draw::names(app);
    const std::optional<std::int64_t> target_id0 = is_member ? snapshot.member_id : snapshot.node_id;
    auto& target = dlg.var(!target_id0 ? std::string(1, prefix) + "None"
                           : is_member ? names.member(*target_id0)
                                       : names.joint(*target_id0));
    auto& magnitude = dlg.var(g(magnitude0));
    auto& magnitude_2 = dlg.var(g(or0(snapshot.w2_kNpm)));
    auto& position = dlg.var(g(or0(snapshot.x)));
    auto& span_start = dlg.var(g(or0(snapshot.start)));
    auto& span_end = dlg.var(g(or0(snapshot.end)));
    auto& moment_direction = dlg.var(or0(snapshot.M_kNm) >= 0.0 ? "Clockwise" : "Counter-Clockwise");
    auto& angle = dlg.var(g(angle0));
    const bool distributed = kind == "udl" || kind == "triangle" || kind == "trapezoid" || kind == "parabola";
    const tk::Widget target_entry =
        dlg.field(is_member ? "Target member" : "Target node", target, {.width = 22});
    dlg.field("Magnitude", magnitude,
              {.unit = kind == "point" ? "kN" : kind == "moment" ? "kN\u00b7m" : "kN/m", .width = 22});
    const tk::Widget second = dlg.field("Second-end magnitude", magnitude_2, {.unit = "kN/m", .width = 22});
    const tk::Widget distance = dlg.field("Distance from member start", position, {.unit = "m", .width = 22});
    const tk::Widget s0 = dlg.field("Span start from member start", span_start, {.unit = "m", .width = 22});
    const tk::Widget s1 = dlg.field("Span end from member start", span_end, {.unit = "m", .width = 22});
    const tk::Widget turn =
        dlg.choice("Moment direction", moment_direction, {"Clockwise", "Counter-Clockwise"}, {.width = 22});
    const tk::Widget rotation = dlg.field("Rotation from global +X", angle, {.unit = "degrees", .width = 22});
    dlg.set_visible(second, kind == "trapezoid");
    dlg.set_visible(distance, is_member && (kind == "point" || kind == "moment"));
    dlg.set_visible(s0, is_member && distributed);
    dlg.set_visible(s1, is_member && distributed);
    dlg.set_visible(turn, kind == "moment");
    dlg.set_visible(rotation, kind != "moment");

    auto save = [&app, &dlg, snapshot, kind, is_member, prefix, distributed, names, &target, &magnitude, &magnitude_2,
                 &position, &span_start, &span_end, &moment_direction, &angle] {
        auto edited = std::make_shared<logic::Load>(snapshot);
        try {
            const auto target_id = is_member ? names.member_id(target.get()) : names.joint_id(target.get());
            if (!target_id) {
                const std::string p(1, prefix);
                throw core::ValueError("Enter an existing " + std::string(is_member ? "member" : "node") + " as " + p +
                                       "1, " + p + "2, etc.");
            }
            const double value = finite_float(magnitude.get());
            if (is_member) {
                const draw::MemberRow* row = nullptr;
                if (app.dg) {
                    for (const auto& m : app.dg->members) {
                        if (m.id == *target_id) row = &m;
                    }
                }
                if (!row) throw core::ValueError("Member " + names.member(*target_id) + " does not exist.");
                const double length = std::hypot(row->x1 - row->x0, row->y1 - row->y0);
                if (length <= 1e-9) throw core::ValueError("Member " + names.member(*target_id) + " has zero length.");
                edited->scope = "member";
                edited->member_id = *target_id;
                edited->node_id.reset();
                const std::string len = core::num::general(length, 6);
                if (kind == "point" || kind == "moment") {
                    const double x = finite_float(position.get());
                    if (!(x >= 0.0 && x <= length)) throw core::ValueError("Distance must be from 0 to " + len + " m.");
                    edited->x = x;
                } else if (distributed) {
                    const double a = finite_float(span_start.get());
                    const double b = finite_float(span_end.get());
                    if (!(0.0 <= a && a < b && b <= length))
                        throw core::ValueError("Load span must satisfy 0 \u2264 start < end \u2264 " + len + " m.");
                    edited->start = a;
                    edited->end = b;
                }
            } else {
                bool found = false;
                if (app.dg) {
                    for (const auto& n : app.dg->nodes) found = found || n.id == *target_id;
                }
                if (!found) throw core::ValueError("Node " + names.joint(*target_id) + " does not exist.");
                edited->scope = "node";
                edited->node_id = *target_id;
                edited->member_id.reset();
            }
            if (kind == "point") edited->P_kN = value;
            else if (kind == "moment") edited->M_kNm = logic::signed_moment_kNm(value, moment_direction.get());
            else if (kind == "udl") edited->w_kNpm = value;
            else if (kind == "trapezoid") {
                edited->w1_kNpm = value;
                edited->w2_kNpm = finite_float(magnitude_2.get());
            } else edited->wmax_kNpm = value;
            if (kind != "moment") {
                edited->angle_global_deg = core::num::floor_mod(finite_float(angle.get()), 360.0);
                edited->axis_dir.reset();
            }
            logic::save_load_placement(edited);
        } catch (const core::ValueError& e) {
            return dlg.set_error(e.what());
        }
        push_undo(app, "Edit applied load", [&app, snapshot] {
            logic::save_load_placement(std::make_shared<logic::Load>(snapshot));
            refresh_table(app);
            redraw(app);
        });
        app.loads.selected_load_id = num(snapshot.id);
        if (app.dg) app.dg->sel_loads = {snapshot.id};
        refresh_table(app);
        dlg.close();
        redraw(app);
        app.update_status("Updated applied load #" + num(snapshot.library_number()) +
                          "; its Load workspace definition was not changed");
    };
    dlg.actions("Save Changes", save, "Cancel");
    dlg.show(target_entry);
    try {
        app.tk.call({target_entry, "selection", "range", "0", "end"});
    } catch (const std::exception&) {
    }
}

std::optional<MagnitudeRefusal> magnitudes_refusal(std::string_view kind, double first, double second) {
    const std::string first_label = kind == "trapezoid"  ? std::string(W1_AT_START)
                                    : kind == "triangle" ? std::string("Peak intensity")
                                                         : std::string("Magnitude");
    if (auto message = logic::load_magnitude_refusal(kind, first, first_label)) return MagnitudeRefusal{*message, false};
    if (kind != "trapezoid") return std::nullopt;
    if (auto message = logic::load_magnitude_refusal(kind, second, W2_AT_END)) return MagnitudeRefusal{*message, true};
    return std::nullopt;
}

}  // namespace app
