#include "app/load_dialogs_tk.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/load_edits_tk.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/hit_test.hpp"
#include "draw/store.hpp"
#include "logic/load_categories.hpp"
#include "logic/stores.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

// (label, kind) of the "Load type" list, in order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> LOAD_TYPES{{
    {"Point", "point"},
    {"UDL", "udl"},
    {"Triangular", "triangle"},
    {"Trapezoidal", "trapezoid"},
    {"Parabolic", "parabola"},
    {"Moment", "moment"},
    {"Lateral", "lateral"},
}};
const std::vector<std::string> FORCE_DIRECTIONS{"Down", "Up", "Left", "Right"};
const std::vector<std::string> MOMENT_DIRECTIONS{"Clockwise", "Counter-Clockwise"};
constexpr std::string_view CUSTOM_CHOICE = "Customized Name (C)";

std::string lower_trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string kind_of_label(const std::string& label) {
    for (const auto& [l, k] : LOAD_TYPES) {
        if (l == label) return std::string(k);
    }
    return "point";
}

std::string label_of_kind(const std::string& kind) {
    for (const auto& [l, k] : LOAD_TYPES) {
        if (k == kind) return std::string(l);
    }
    return "Point";
}

bool distributed(std::string_view kind) {
    return kind == "udl" || kind == "triangle" || kind == "trapezoid" || kind == "parabola";
}

std::string general(double v) { return core::num::general(v, 6); }

double member_length(QuorvaneApp& app, std::int64_t member_id) {
    if (app.dg) {
        for (const auto& m : app.dg->members) {
            if (m.id == member_id) return std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        }
    }
    throw core::ValueError("member " + core::num::integer(member_id) + " does not exist");
}

// "BC" while the letters are in use, as every other surface names the
// member, else the id alone ("3").
std::string member_title(QuorvaneApp& app, std::int64_t member_id) {
    const draw::Names names = draw::names(app);
    return names.letters && names.letters->member.count(member_id) ? names.member(member_id)
                                                                    : core::num::integer(member_id);
}

// The name of the joint at the start (or end) of a member, as the canvas
// names it; none when no joint stands there.
std::optional<std::string> end_joint_name(QuorvaneApp& app, std::int64_t member_id, bool start) {
    if (!app.dg) return std::nullopt;
    const draw::DrawingStore& dg = *app.dg;
    for (const draw::MemberRow& m : dg.members) {
        if (m.id != member_id) continue;
        const auto node = draw::node_at_world(dg, start ? m.x0 : m.x1, start ? m.y0 : m.y1, 1e-6);
        if (!node) return std::nullopt;
        return draw::joint_name(app, node->id);
    }
    return std::nullopt;
}

// A location choice at a member end: the point load there becomes a load
// on the end's joint, named as drawn.
std::string end_choice_text(QuorvaneApp& app, std::int64_t member_id, bool start) {
    const char* end = start ? "Start" : "End";
    const std::string x = start ? "x = 0" : "x = L";
    const std::string member_end = start ? "member start" : "member end";
    if (const auto joint = end_joint_name(app, member_id, start))
        return std::string(end) + " joint " + *joint + " / " + member_end + " (" + x + " \u2192 a load on joint " +
               *joint + ")";
    return std::string(end) + " joint / " + member_end + " (" + x + " \u2192 a load on that joint)";
}

void configure(QuorvaneApp& app, const tk::Widget& w, std::initializer_list<tk::Obj> options) {
    std::vector<tk::Obj> words{tk::Obj(w), "configure"};
    words.insert(words.end(), options);
    app.tk.call(std::span<const tk::Obj>(words));
}

void relabel(QuorvaneApp& app, ui_tk::TechnicalDialog& dlg, const tk::Widget& input, const std::string& text) {
    if (auto label = dlg.row_label(input)) configure(app, *label, {"-text", text});
}

void focus_select(QuorvaneApp& app, const tk::Widget& entry) {
    try {
        app.tk.call({"focus", entry});
        app.tk.call({entry, "selection", "range", "0", "end"});
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Create Load

void open_load_creator(QuorvaneApp& app, const std::string& initial_type,
                       const std::map<std::string, std::string>& preset) {
    auto get = [&](const char* key, std::string fallback) {
        const auto it = preset.find(key);
        return it == preset.end() ? fallback : it->second;
    };
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Create Load", {.subtitle = "Define a reusable load, then apply it from the Load Library"});
    const std::string kind0 = lower_trim(get("type", initial_type));
    const std::string category0 = get("category", "Dead");
    std::string custom0;
    if (category0.starts_with("Custom:")) {
        std::string_view rest = std::string_view(category0).substr(category0.find(':') + 1);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
        custom0 = rest;
    }
    auto& typ = dlg.var(label_of_kind(kind0));
    auto& category = dlg.var(logic::category_choice(category0));
    auto& custom = dlg.var(custom0);
    auto scope = std::make_shared<std::string>(distributed(kind0) ? "member" : "node");
    auto& magnitude = dlg.var(get("magnitude", ""));
    auto& magnitude_2 = dlg.var(get("magnitude_2", ""));
    auto& direction = dlg.var("Down");
    // A definition has no member yet: its ends are named by the member's joints.
    const MemberEnds ends = member_end_names(draw::DrawingStore{}, {});
    const std::vector<std::string> zero_ends{ends.start, ends.end};
    auto& zero_end = dlg.var(get("zero_intensity_at", ends.start));

    std::vector<std::string> type_labels, categories, suggestions;
    for (const auto& [l, k] : LOAD_TYPES) type_labels.emplace_back(l);
    for (const auto c : logic::LOAD_CATEGORY_CHOICES) categories.emplace_back(c);
    for (const auto c : logic::CUSTOM_LOAD_NAME_SUGGESTIONS) suggestions.emplace_back(c);

    dlg.choice("Load type", typ, type_labels);
    dlg.choice("Category", category, categories);
    const tk::Widget custom_box = dlg.choice("Custom name", custom, suggestions, {.editable = true});
    const tk::Widget magnitude_input = dlg.field("Magnitude (kN)", magnitude);
    const tk::Widget magnitude_2_input = dlg.field(std::string(W2_AT_END) + " (kN/m)", magnitude_2);
    const tk::Widget direction_box = dlg.choice("Direction", direction, FORCE_DIRECTIONS);
    const tk::Widget zero_end_box = dlg.choice("Zero intensity at", zero_end, zero_ends);
    // Said before the load is placed: a click lays a distributed load
    // across its member, whatever this direction says on an incline.
    const tk::Widget across_note = dlg.text(DISTRIBUTED_PLACEMENT_NOTE);
    if (app.units == "EN") dlg.text(SI_ENTRY_NOTE);
    dlg.text("Add as many load definitions as needed. Select one from the Load Library to apply it to the structure.");

    auto current_type = [&typ] { return kind_of_label(typ.get()); };
    auto type_changed = [&app, &dlg, &direction, &category, scope, current_type, magnitude_input, magnitude_2_input,
                         direction_box, zero_end_box, across_note](const std::string&) {
        const std::string kind = current_type();
        dlg.set_visible(across_note, distributed(kind));
        if (distributed(kind)) *scope = "member";
        else if (kind == "point" || kind == "lateral" || kind == "moment") *scope = "node";
        if (kind == "moment") {
            configure(app, direction_box, {"-values", tk::Obj(MOMENT_DIRECTIONS)});
            direction.set("Clockwise");
        } else {
            configure(app, direction_box, {"-values", tk::Obj(FORCE_DIRECTIONS)});
            std::string d = logic::default_load_direction(kind, category.get());
            if (!d.empty()) d[0] = char(std::toupper(static_cast<unsigned char>(d[0])));
            direction.set(d);
        }
        relabel(app, dlg, magnitude_input, "Magnitude (" + logic::load_magnitude_unit(kind) + ")");
        if (kind == "trapezoid") {
            relabel(app, dlg, magnitude_input, std::string(W1_AT_START) + " (kN/m)");
            relabel(app, dlg, magnitude_2_input, std::string(W2_AT_END) + " (kN/m)");
            dlg.set_visible(magnitude_2_input, true);
            dlg.set_visible(zero_end_box, false);
        } else if (kind == "triangle") {
            relabel(app, dlg, magnitude_input, "Peak intensity (kN/m)");
            dlg.set_visible(magnitude_2_input, false);
            dlg.set_visible(zero_end_box, true);
        } else {
            dlg.set_visible(magnitude_2_input, false);
            dlg.set_visible(zero_end_box, false);
        }
        configure(app, magnitude_input, {"-state", "normal"});
    };
    type_changed("");
    typ.on_write(type_changed);
    auto custom_state = [&app, &category, custom_box](const std::string&) {
        configure(app, custom_box, {"-state", category.get() == CUSTOM_CHOICE ? "normal" : "disabled"});
    };
    category.on_write(custom_state);
    custom_state("");

    auto save = [&app, &dlg, &typ, &category, &custom, scope, &magnitude, &magnitude_2, &direction, &zero_end, ends,
                 magnitude_input, magnitude_2_input, custom_box] {
        dlg.clear_error();
        const std::string kind = kind_of_label(typ.get());
        auto number = [](std::string text) {
            std::replace(text.begin(), text.end(), ',', '.');
            return finite_float(text) + 0.0;  // -0 is 0
        };
        double value = 0.0, value_2 = 0.0;
        try {
            value = number(magnitude.get());
        } catch (const core::ValueError&) {
            return dlg.set_error("Magnitude: enter a valid number.", magnitude_input);
        }
        if (kind == "trapezoid") {
            try {
                value_2 = number(magnitude_2.get());
            } catch (const core::ValueError&) {
                return dlg.set_error(std::string(W2_AT_END) + ": enter a valid number.", magnitude_2_input);
            }
        }
        if (const auto refusal = magnitudes_refusal(kind, value, value_2))
            return dlg.set_error(refusal->message, refusal->second ? magnitude_2_input : magnitude_input);
        std::string category_value = logic::category_value(category.get());
        if (category.get() == CUSTOM_CHOICE) {
            try {
                category_value = logic::custom_load_category(custom.get());
            } catch (const core::ValueError& e) {
                dlg.set_error(e.what());
                focus_select(app, custom_box);
                return;
            }
        }
        const std::string dir = lower_trim(direction.get());
        const std::string type = kind == "lateral" ? "point" : kind;
        auto load = std::make_shared<logic::Load>(0, type, distributed(kind) ? "member" : *scope);
        load->category = category_value;
        if (kind == "point" || kind == "lateral") {
            load->P_kN = value;
            load->axis_dir = dir;
        } else if (kind == "moment") {
            load->M_kNm = logic::signed_moment_kNm(value, dir);
        } else {
            load->start = 0.0;
            load->axis_dir = dir;
            if (kind == "udl") load->w_kNpm = value;
            if (kind == "triangle" || kind == "parabola") load->wmax_kNpm = value;
            if (kind == "triangle") load->direction = zero_end.get() == ends.end ? "RtoL" : "LtoR";
            if (kind == "parabola") load->curvature = "concave_down";
            if (kind == "trapezoid") {
                load->w1_kNpm = value;
                load->w2_kNpm = value_2;
            }
        }
        logic::save_load(load);
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
        magnitude.set("");
        magnitude_2.set("");
        try {
            app.tk.call({"focus", magnitude_input});
        } catch (const std::exception&) {
        }
        app.update_status(logic::load_category_code(category_value) +
                          " load added. Select it in the Load Library, then apply it to the structure.");
    };
    dlg.actions("Add Load", save, "Close");
    dlg.show(magnitude_input);
}

// ---------------------------------------------------------------------------
// Location prompts

double resolve_member_point_location(std::string_view choice, double length, std::string_view custom) {
    if (!(length > 1e-9)) throw core::ValueError("member has zero length");
    const std::string c = lower_trim(choice);
    if (c == "support_a") return 0.0;
    if (c == "midspan") return length / 2.0;
    if (c == "support_b") return length;
    if (c == "custom") {
        const auto v = core::num::parse_real(custom);
        if (!v) throw core::ValueError("could not convert string to float: '" + std::string(custom) + "'");
        if (*v >= 0.0 && *v <= length) return *v;
    }
    throw core::ValueError("enter a distance from 0 to " + general(length) + " m");
}

namespace {

// What the span prompt says of a load that its click has turned across an
// inclined member; none for a load that acts as defined.
std::optional<std::string> turned_span_note(QuorvaneApp& app, std::int64_t member_id, const logic::Load& load) {
    if (!app.dg || !load.angle_global_deg) return std::nullopt;
    const auto row = draw::member_record_by_id(*app.dg, member_id);
    if (!row) return std::nullopt;
    const auto defined = draw::defined_direction(load, logic::list_loads());
    if (!draw::load_turned_across_member(*row, load, defined)) return std::nullopt;
    return "This load acts at right angles to " + draw::member_name(app, member_id) + ", at " +
           draw::angle_text(*load.angle_global_deg) + " from the +x axis, not " + defined.value_or("down") +
           " as defined. To keep the defined direction, cancel and use On selected members.";
}

// The location choices of a point-load prompt, labelled `labels` in the
// order start joint, midspan, end joint, custom distance, and the custom
// distance's entry, enabled while that choice is made; answers the entry.
tk::Widget point_location_inputs(QuorvaneApp& app, ui_tk::TechnicalDialog& dlg, tk::Var& choice, tk::Var& custom,
                                 const std::array<std::string, 4>& labels) {
    dlg.radios("Location", choice,
               {{labels[0], "support_a"}, {labels[1], "midspan"}, {labels[2], "support_b"}, {labels[3], "custom"}},
               {.vertical = true});
    const tk::Widget entry = dlg.field("Custom distance", custom, {.unit = "m", .width = 12});
    auto update_custom_state = [&app, &choice, entry](const std::string&) {
        const bool on = choice.get() == "custom";
        configure(app, entry, {"-state", on ? "normal" : "disabled"});
        if (on) focus_select(app, entry);
    };
    update_custom_state("");
    choice.on_write(update_custom_state);
    return entry;
}

// "A, D, F, …": the first three joints of a list, then a mark for more.
std::string first_joints(const std::vector<std::string>& names, bool more) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text + (more ? ", \u2026" : "");
}

// Shown modally; answers once the window is gone.
bool wait_for(QuorvaneApp& app, ui_tk::TechnicalDialog& dlg, const std::shared_ptr<bool>& accepted) {
    const tk::Widget window = dlg.window();
    // Opened by a click on the drawing, whose canvas holds the keyboard: the
    // prompt takes it, above the main window, so that Return applies it and
    // Esc cancels it rather than reaching the armed tool.
    try {
        app.tk.call({"raise", window});
        const std::string focus = app.tk.call({"focus"}).str();
        if (focus != window.path() && !focus.starts_with(window.path() + ".")) {
            app.tk.call({"focus", "-force", window});
        }
    } catch (const std::exception&) {
    }
    ui_tk::wait_window(app.tk, window);
    return *accepted;
}

}  // namespace

bool configure_member_point_location(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                     std::optional<double> length_in) {
    const double length = length_in ? *length_in : member_length(app, member_id);
    const std::string id = member_title(app, member_id), len = general(length);
    auto& dlg = ui_tk::TechnicalDialog::open(app, "Point Load Location \u2014 Member ",
                                             {.subtitle = "Where should the point load act? Member " + id + " is " +
                                                          len + " m long",
                                              .title_name = id});
    auto accepted = std::make_shared<bool>(false);
    auto x = std::make_shared<double>(0.0);
    auto& choice = dlg.var("midspan");
    auto& custom = dlg.var("");
    const tk::Widget entry = point_location_inputs(app, dlg, choice, custom,
                                                   {end_choice_text(app, member_id, true), "Midspan (x = L / 2)",
                                                    end_choice_text(app, member_id, false),
                                                    "Custom distance from member start"});
    dlg.actions("Apply Point Load", [&dlg, &choice, &custom, entry, length, len, accepted, x] {
        try {
            *x = resolve_member_point_location(choice.get(), length, custom.get());
        } catch (const core::ValueError&) {
            return dlg.set_error("Enter a valid distance from 0 to " + len + " m.", entry);
        }
        *accepted = true;
        dlg.close();
    });
    dlg.show();
    if (!wait_for(app, dlg, accepted)) return false;
    load.x = *x;
    return true;
}

std::optional<PointLocationAnswer> ask_point_location_for_members(QuorvaneApp& app,
                                                                  const std::vector<std::int64_t>& member_ids) {
    if (!app.dg) return std::nullopt;
    const draw::DrawingStore& dg = *app.dg;
    std::unordered_map<std::int64_t, const draw::MemberRow*> rows;
    for (const draw::MemberRow& m : dg.members) rows.emplace(m.id, &m);
    const draw::EndpointJoints joints(dg);
    // The joints the two end choices load, each once, the first three by name.
    struct Ends {
        std::set<draw::Id> seen;
        std::vector<std::string> named;
        bool more = false;
    } starts, ends;
    const auto note = [&app](Ends& e, std::optional<draw::Id> joint) {
        if (!joint || !e.seen.insert(*joint).second) return;
        if (e.named.size() < 3) e.named.push_back(draw::joint_name(app, *joint));
        else e.more = true;
    };
    double shortest = std::numeric_limits<double>::infinity(), longest = 0.0;
    for (const std::int64_t id : member_ids) {
        const auto found = rows.find(id);
        if (found == rows.end()) continue;
        const draw::MemberRow& row = *found->second;
        const double length = std::hypot(row.x1 - row.x0, row.y1 - row.y0);
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
        note(starts, joints.at(row, 0.0));
        note(ends, joints.at(row, length));
    }
    if (!(shortest > 1e-9) || !std::isfinite(longest)) return std::nullopt;
    const std::string count = core::num::integer(static_cast<std::int64_t>(member_ids.size()));
    const std::string lengths =
        general(shortest) == general(longest) ? general(shortest) : "from " + general(shortest) + " to " + general(longest);
    const auto end_text = [](const char* which, const char* x, const Ends& e) {
        return std::string(which) + " joint of each member (" + x + " \u2192 " +
               (e.named.empty() ? std::string("a load on each ") + (which[0] == 'S' ? "start" : "end") + " joint"
                                : std::string(e.seen.size() == 1 ? "a load on joint " : "loads on joints ") +
                                      first_joints(e.named, e.more)) +
               ")";
    };
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Point Load Location \u2014 Selected Members",
        {.subtitle = "Where should the point load act? One answer for the " + count + " selected members, " + lengths +
                     " m long"});
    auto accepted = std::make_shared<bool>(false);
    auto answer = std::make_shared<PointLocationAnswer>();
    auto& choice = dlg.var("midspan");
    auto& custom = dlg.var("");
    const tk::Widget entry = point_location_inputs(app, dlg, choice, custom,
                                                   {end_text("Start", "x = 0", starts),
                                                    "Midspan of each member (x = L / 2)", end_text("End", "x = L", ends),
                                                    "Custom distance from each member start"});
    const std::string len = general(shortest);
    dlg.actions("Apply Point Load", [&dlg, &choice, &custom, entry, shortest, len, accepted, answer] {
        try {
            // The distance fits every member when it fits the shortest.
            resolve_member_point_location(choice.get(), shortest, custom.get());
        } catch (const core::ValueError&) {
            return dlg.set_error("Enter a distance from 0 to " + len + " m, the length of the shortest selected member.",
                                 entry);
        }
        *answer = {choice.get(), custom.get()};
        *accepted = true;
        dlg.close();
    });
    dlg.show();
    if (!wait_for(app, dlg, accepted)) return std::nullopt;
    return *answer;
}

bool configure_member_moment_location(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                      std::optional<double> length_in) {
    const double length = length_in ? *length_in : member_length(app, member_id);
    const std::string id = member_title(app, member_id), len = general(length);
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Moment Location \u2014 Member ",
        {.subtitle = "Concentrated moment on Member " + id + " \u00b7 L = " + len + " m", .title_name = id});
    auto accepted = std::make_shared<bool>(false);
    auto x = std::make_shared<double>(0.0);
    auto& distance = dlg.var(general(load.x && *load.x != 0.0 ? *load.x : 0.0));
    const tk::Widget entry = dlg.field("Distance from member start", distance, {.unit = "m", .width = 12});
    dlg.text("Positive is clockwise; counter-clockwise is negative. Default: 0 m.");
    dlg.actions("Apply Moment", [&dlg, &distance, entry, length, len, accepted, x] {
        double v = 0.0;
        bool ok = false;
        try {
            v = finite_float(distance.get());
            ok = v >= 0.0 && v <= length;
        } catch (const core::ValueError&) {
        }
        if (!ok) return dlg.set_error("Enter a distance from 0 to " + len + " m.", entry);
        *x = v;
        *accepted = true;
        dlg.close();
    });
    dlg.show(entry);
    focus_select(app, entry);
    if (!wait_for(app, dlg, accepted)) return false;
    load.x = *x;
    return true;
}

bool configure_member_load_span(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                std::optional<double> length_in) {
    const std::string type = load.type.value_or("");
    if (!distributed(type)) return true;
    const double length = length_in ? *length_in : member_length(app, member_id);
    const std::string id = member_title(app, member_id), len = general(length);
    std::string upper = type.empty() ? std::string("load") : type;
    if (!type.empty()) {
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    }
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Load Span \u2014 Member ",
        {.subtitle = upper + " on Member " + id + " \u00b7 L = " + len + " m", .title_name = id});
    auto accepted = std::make_shared<bool>(false);
    auto span = std::make_shared<std::pair<double, double>>(0.0, length);
    auto& mode = dlg.var("full");
    auto& start = dlg.var("0");
    auto& end = dlg.var(len);
    dlg.radios("Extent", mode, {{"Whole span", "full"}, {"Partial span", "partial"}});
    const tk::Widget start_entry = dlg.field("Start", start, {.unit = "m", .width = 12});
    const tk::Widget end_entry = dlg.field("End", end, {.unit = "m", .width = 12});
    if (const auto note = turned_span_note(app, member_id, load)) dlg.text(*note);
    auto update_state = [&app, &mode, start_entry, end_entry](const std::string&) {
        const char* state = mode.get() == "partial" ? "normal" : "disabled";
        configure(app, start_entry, {"-state", state});
        configure(app, end_entry, {"-state", state});
    };
    update_state("");
    mode.on_write(update_state);
    dlg.actions("Apply to Member", [&dlg, &mode, &start, &end, start_entry, length, len, accepted, span] {
        if (mode.get() != "partial") {
            *span = {0.0, length};
        } else {
            bool ok = false;
            double s = 0.0, e = 0.0;
            try {
                s = finite_float(start.get());
                // The End text left as offered means the member's length
                // itself (its six-digit text may be a little longer).
                e = end.get() == len ? length : finite_float(end.get());
                ok = 0.0 <= s && s < e && e <= length;
            } catch (const core::ValueError&) {
            }
            if (!ok)
                return dlg.set_error("Enter a span with 0 \u2264 start < end \u2264 " + len + " m.", start_entry);
            *span = {s, e};
        }
        *accepted = true;
        dlg.close();
    });
    dlg.show();
    if (!wait_for(app, dlg, accepted)) return false;
    load.start = span->first;
    load.end = span->second;
    return true;
}

// ---------------------------------------------------------------------------
// Load items window

tk::Widget open_load_items(QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    const tk::Widget win = t.unique_child(app.root, "load_items");
    t.call({"toplevel", win});
    t.call({"wm", "transient", win, app.root});
    t.call({"wm", "title", win, "Load Items \u2014 LC1"});
    // Six columns of 130 px and the 12 px margins: 804 px, so that the
    // last column is not cut off.
    t.call({"wm", "geometry", win, "804x450"});
    const tk::Widget tree = win.child("tree");
    const std::vector<std::string> columns{"ID", "Category", "Type", "Target", "Magnitude", "Direction"};
    t.call({"ttk::treeview", tree, "-show", "headings", "-height", 13, "-columns", tk::Obj(columns)});
    for (const auto& c : columns) {
        t.call({tree, "heading", c, "-text", c});
        t.call({tree, "column", c, "-width", 130, "-anchor", "center"});
    }
    t.call({"pack", tree, "-fill", "both", "-expand", 1, "-padx", 12, "-pady", 12});
    struct Handles {
        std::vector<tk::Command> commands;
    };
    auto h = std::make_shared<Handles>();
    auto refresh = [&app, tree] {
        tk::Interp& i = app.tk;
        i.call({tree, "delete", i.call({tree, "children", ""})});
        for (const auto& l : logic::list_loads()) {
            if (l->definition_id) continue;
            std::string targets;
            for (const auto& a : l->applied_targets) targets += (targets.empty() ? "" : ", ") + a;
            std::string type = l->type.value_or("");
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            // The size with its unit (a triangle's peak, a trapezoid's two
            // ends) and the way it acts, as the Load Library lists it.
            const std::vector<std::string> row{core::num::integer(l->id), l->category.value_or("Dead"), type,
                                               targets.empty() ? "Not applied" : targets,
                                               logic::load_magnitude_text(*l), logic::load_direction_word(*l)};
            i.call({tree, "insert", "", "end", "-id", core::num::integer(l->id), "-values", tk::Obj(row)});
        }
    };
    auto selected = [&app, tree] { return app.tk.call({tree, "selection"}).as_strings(); };
    auto remove = [&app, refresh, selected] {
        // With their placements: a placement never outlives its definition.
        for (const auto& id : selected()) {
            if (const auto v = core::num::parse_integer(id)) logic::delete_load_definition(*v);
        }
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
        refresh();
    };
    auto apply_selected = [&app, win, selected] {
        const auto rows = selected();
        if (rows.empty()) {
            ui_tk::messages::showwarning(app.tk, "Apply Load", "Select a load in the library first.", {.parent = win});
            return;
        }
        const auto id = core::num::parse_integer(rows.front());
        logic::LoadPtr record;
        for (const auto& l : logic::list_loads()) {
            if (id && l->id == *id) {
                record = l;
                break;
            }
        }
        if (!record) return;
        auto copy = logic::copy_load_for_application(*record);
        const bool point = copy->type.value_or("") == "point";
        draw::arm_load(app, copy, draw::pending_load(app).application_mode,
                       point ? std::string("node_or_member") : record->scope.value_or(""));
        app.tk.call({"destroy", win});
        app.update_status("Click a node or member for a point load. Distributed-load span is chosen after the member "
                          "click.");
    };
    const tk::Widget bar = win.child("bar");
    t.call({"frame", bar});
    t.call({"pack", bar, "-fill", "x", "-padx", 12, "-pady", tk::Obj::list({0, 12})});
    const std::array<std::pair<const char*, std::function<void()>>, 3> buttons{{
        {"Add Load", [&app] { open_load_creator(app); }},
        {"Delete Selected", remove},
        {"Apply Selected to Canvas", apply_selected},
    }};
    int k = 0;
    for (const auto& [text, fn] : buttons) {
        h->commands.push_back(t.command(fn));
        const tk::Widget b = bar.child("b" + std::to_string(k));
        t.call({"ttk::button", b, "-text", text, "-command", h->commands.back()});
        t.call({"pack", b, "-side", "left", "-padx", k == 0 ? 0 : 6});
        ++k;
    }
    t.keep_while_exists(win, h);
    refresh();
    return win;
}

std::optional<logic::Load> quick_add_load_record(const std::string& type, const std::string& scope,
                                                 const std::string& target, const std::string& magnitude,
                                                 const std::string& direction) {
    const std::optional<std::int64_t> id = core::num::parse_integer(target);
    if (!id) return std::nullopt;
    double value = 0.0;
    try {
        value = finite_float(magnitude) + 0.0;  // -0 is 0
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
    if (logic::load_magnitude_refusal(type, value, "Magnitude")) return std::nullopt;
    if (type == "udl") {
        logic::Load load(0, "udl", "member");
        load.member_id = *id;
        load.w_kNpm = value;
        load.axis_dir = direction;
        return load;
    }
    const bool point = type == "point";
    logic::Load load(0, point ? "point" : "moment", scope);
    if (scope == "node") {
        load.node_id = *id;
    } else {
        load.member_id = *id;
    }
    if (point) {
        load.P_kN = value;
        load.axis_dir = direction;
    } else {
        load.M_kNm = value;  // the sign as typed; no direction
    }
    return load;
}

tk::Widget open_quick_add_load(QuorvaneApp& app, const tk::Widget& items_window, std::function<void()> refresh) {
    tk::Interp& t = app.tk;
    const tk::Widget form = t.unique_child(items_window, "add_load");
    t.call({"toplevel", form});
    t.call({"wm", "title", form, "Add Load"});
    t.call({"wm", "transient", form, items_window});
    struct Form {
        tk::Var type, scope, target, magnitude, direction;
        tk::Command save;
    };
    auto f = std::make_shared<Form>();
    f->type = t.var("point");
    f->scope = t.var("node");
    f->target = t.var("");
    f->magnitude = t.var("");
    f->direction = t.var("down");
    const std::vector<std::string> types{"point", "udl", "moment"}, scopes{"node", "member"},
        directions{"down", "up", "left", "right"};
    struct Row {
        const char* label;
        tk::Var* var;
        const std::vector<std::string>* values;  // none: an entry
    };
    const Row rows[] = {{"Type", &f->type, &types},
                        {"Apply to", &f->scope, &scopes},
                        {"Node / member ID", &f->target, nullptr},
                        {"Magnitude (kN, kN/m, or kN\u00b7m)", &f->magnitude, nullptr},
                        {"Direction", &f->direction, &directions}};
    for (int r = 0; r < 5; ++r) {
        const tk::Widget label = form.child("label" + std::to_string(r));
        t.call({"ttk::label", label, "-text", rows[r].label});
        t.call({"grid", label, "-row", r, "-column", 0, "-sticky", "w", "-padx", 10, "-pady", 6});
        const tk::Widget input = form.child("input" + std::to_string(r));
        if (rows[r].values != nullptr) {
            t.call({"ttk::combobox", input, "-textvariable", *rows[r].var, "-state", "readonly", "-values",
                    tk::Obj(*rows[r].values)});
        } else {
            t.call({"ttk::entry", input, "-textvariable", *rows[r].var});
        }
        t.call({"grid", input, "-row", r, "-column", 1, "-sticky", "ew", "-padx", 10, "-pady", 6});
    }
    Form* state = f.get();
    f->save = t.command([&app, form, state, refresh = std::move(refresh)] {
        const auto record = quick_add_load_record(state->type.get(), state->scope.get(), state->target.get(),
                                                  state->magnitude.get(), state->direction.get());
        if (!record) {
            ui_tk::messages::showerror(app.tk, "Load", "Enter a numeric target ID and magnitude.", {.parent = form});
            return;
        }
        logic::save_load(std::make_shared<logic::Load>(*record));
        // The form's state (this command among it) goes with its window:
        // everything else first, the window last.
        const tk::Widget window = form;
        QuorvaneApp& main = app;
        if (refresh) refresh();
        if (main.hooks.view.redraw) main.hooks.view.redraw(main);
        main.update_status("Load added to LC1");
        if (main.tk.exists(window)) main.tk.call({"destroy", window});
    });
    const tk::Widget add = form.child("add");
    t.call({"ttk::button", add, "-text", "Add Load", "-command", f->save});
    t.call({"grid", add, "-row", 5, "-column", 1, "-sticky", "e", "-padx", 10, "-pady", 10});
    t.keep_while_exists(form, f);
    t.call({"grab", "set", form});
    return form;
}

}  // namespace app
