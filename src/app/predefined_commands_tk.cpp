#include "app/predefined_commands_tk.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>

#include "app/app.hpp"
#include "app/undo_history.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/split_mend.hpp"
#include "draw/tools_tk.hpp"
#include "draw/truss_templates.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "model/predefined_params.hpp"
#include "solver/cable.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/predefined_dialogs.hpp"

namespace tk = platform::tk;

namespace app::predefined {

namespace {

using core::text::upper;

using core::text::lower;

void mode_label(QuorvaneApp& app, const std::string& text) {
    try {
        if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, text);
    } catch (const std::exception&) {
        // The label is a hint only.
    }
}

std::vector<std::int64_t> member_ids(const QuorvaneApp& app) {
    std::vector<std::int64_t> ids;
    if (app.dg) {
        for (const auto& m : app.dg->members) ids.push_back(m.id);
    }
    return ids;
}

core::Value ids_value(const std::vector<std::int64_t>& ids) {
    core::Value::List list;
    for (auto id : ids) list.emplace_back(id);
    return core::Value(std::move(list));
}

core::Value loads_value(const WizardLoads& w) {
    core::Value::Map m;
    m.insert_or_assign("dead", core::Value(w.dead));
    m.insert_or_assign("live", core::Value(w.live));
    m.insert_or_assign("wind", core::Value(w.wind));
    return core::Value(std::move(m));
}

double number_or(const core::Value& record, const char* key, double fallback) {
    const core::Value* v = record.find(key);
    return v && v->is_number() ? v->as_number() : fallback;
}


}  // namespace

// ---------------------------------------------------------------------------
// Host and armed record

draw::TemplateHost template_host(QuorvaneApp& app) {
    draw::TemplateHost host;
    host.dg = app.dg;
    host.zoom = app.view.zoom;
    QuorvaneApp* a = &app;
    host.status = [a](const std::string& text) { a->update_status(text); };
    host.push_undo = [a](std::string label, std::function<void()> undo) {
        app::push_undo(*a, std::move(label), std::move(undo));
    };
    // The whole view: structure, loads, grid and the empty-drawing card.
    host.render = [a] { draw::redraw(*a); };
    host.create_member = [a](double x0, double y0, double x1, double y1) { draw::create_member(*a, x0, y0, x1, y1); };
    host.add_support = [a](draw::Id node, const std::string& type, double angle) {
        return draw::add_support(*a, node, type, angle);
    };
    host.mend_split = [](const draw::SplitResult& split, double x, double y) -> std::function<void()> {
        auto mend = std::make_shared<draw::SplitMend>(draw::SplitMend::apply(split, x, y));
        return [mend] { mend->undo(); };
    };
    return host;
}

Armed read_armed(const core::Value& record) {
    Armed a;
    if (const core::Value* v = record.find("type"); v && v->is_text()) a.type = v->as_text();
    if (const core::Value* v = record.find("kind"); v && v->is_text()) a.kind = v->as_text();
    if (const core::Value* v = record.find("panels"); v && v->is_number()) a.panels = static_cast<int>(v->as_number());
    a.span = number_or(record, "span", 3.0);
    a.height = number_or(record, "height", 1.0);
    a.grid = number_or(record, "grid", 0.5);
    a.beam.span = number_or(record, "span", 4.0);
    a.beam.over = number_or(record, "over", 1.0);
    if (const core::Value* v = record.find("a"); v && v->is_number()) a.beam.angle_a = v->as_number();
    if (const core::Value* v = record.find("b"); v && v->is_number()) a.beam.angle_b = v->as_number();
    a.params = record.find("params");
    if (const core::Value* v = record.find("wizard_loads"); v && v->is_map() && v->size() > 0) {
        a.wizard_loads = WizardLoads{v->get("dead").as_number(), v->get("live").as_number(), v->get("wind").as_number()};
    }
    if (const core::Value* v = record.find("member_ids_before"); v && v->is_list()) {
        for (const core::Value& id : v->as_list()) a.member_ids_before.push_back(id.as_int());
    }
    return a;
}

std::optional<std::string> insert_predefined_at(QuorvaneApp& app, const core::Value& record, double wx, double wy) {
    const Armed a = read_armed(record);
    const draw::TemplateHost host = template_host(app);
    bool placed = false;
    if (a.type == "truss") {
        placed = draw::insert_predefined_truss_at(host, a.kind, wx, wy, a.panels, a.span, a.height, a.grid);
    } else if (a.type == "beam") {
        placed = draw::insert_predefined_beam_at(host, a.kind, wx, wy, a.beam);
    } else if (a.type == "frame") {
        if (!a.params || !a.params->is_map()) throw core::KeyError("params");
        core::OrderedMap<std::string, double> params;
        for (const auto& [key, value] : a.params->as_map()) params.insert_or_assign(key, value.as_number());
        placed = draw::insert_predefined_frame_at(host, a.kind, wx, wy, params);
    } else if (a.type == "cable") {
        if (!a.params || !a.params->is_map()) throw core::KeyError("params");
        const core::Value& p = *a.params;
        draw::CableInputs in{p.get("span").as_number(), p.get("rise").as_number(),
                             static_cast<int>(p.get("points").as_number()), p.get("w").as_number(),
                             p.get("sag").as_number(), p.get("sag_x").as_number()};
        placed = draw::insert_predefined_cable_at(host, a.kind, wx, wy, in,
                                                  [](std::string_view kind, double span, double rise, double sag,
                                                     double sag_x, const std::vector<double>& xs) {
                                                      return solver::cable::shape_points(kind, span, rise, sag, sag_x,
                                                                                         xs);
                                                  });
    }
    if (!placed) return std::nullopt;
    if (!a.wizard_loads) return std::string();
    return apply_structure_wizard_defaults(app, a.type, a.member_ids_before, *a.wizard_loads);
}

// ---------------------------------------------------------------------------
// Commands

void insert_predefined_beam(QuorvaneApp& app, const std::string& kind) {
    std::optional<model::predefined::BeamParams> beam;
    try {
        // The form asks only for what this kind's template uses.
        const draw::BeamFields fields = draw::beam_fields(kind);
        beam = ui_tk::ask_beam(app, "Beam Dimensions", 4.0, 1.0, {.overhang = fields.overhang, .supports = fields.supports});
    } catch (const std::exception&) {
        beam.reset();
    }
    if (!beam) {
        app.update_status("Insert beam canceled");
        return;
    }
    core::Value::Map record;
    record.insert_or_assign("type", core::Value("beam"));
    record.insert_or_assign("kind", core::Value(kind));
    record.insert_or_assign("span", core::Value(beam->span));
    record.insert_or_assign("over", core::Value(beam->over));
    if (!beam->use_def && beam->a) record.insert_or_assign("a", core::Value(*beam->a));
    if (!beam->use_def && beam->b) record.insert_or_assign("b", core::Value(*beam->b));
    app.loads.pending_predef = core::Value(std::move(record));
    mode_label(app, "INSERT " + upper(kind));
    app.update_status("Insert " + kind + ": click canvas to place");
}

void insert_predefined_truss(QuorvaneApp& app, const std::string& kind, std::optional<WizardLoads> wizard_loads) {
    const std::string k = lower(kind);
    const std::string category = k.rfind("roof:", 0) == 0 ? "Roof" : k.rfind("bridge:", 0) == 0 ? "Bridge" : "Truss";
    std::optional<model::predefined::TrussParams> truss;
    try {
        truss = ui_tk::ask_truss(app, category + " Dimensions", 6, 12.0, 3.0, draw::truss::uses_panels(kind));
    } catch (const std::exception&) {
        truss.reset();
    }
    if (!truss) {
        app.update_status("Insert truss canceled");
        return;
    }
    core::Value::Map record;
    record.insert_or_assign("type", core::Value("truss"));
    record.insert_or_assign("kind", core::Value(kind));
    record.insert_or_assign("panels", core::Value(truss->panels));
    record.insert_or_assign("span", core::Value(truss->span));
    record.insert_or_assign("height", core::Value(truss->height));
    record.insert_or_assign("grid", core::Value(0.5));
    record.insert_or_assign("wizard_loads", wizard_loads ? loads_value(*wizard_loads) : core::Value());
    record.insert_or_assign("member_ids_before", ids_value(member_ids(app)));
    app.loads.pending_predef = core::Value(std::move(record));
    mode_label(app, "INSERT " + upper(kind));
    app.update_status("Insert " + kind + ": click canvas to place");
}

bool insert_frame_at_view_centre(QuorvaneApp& app, const std::string& kind) {
    std::optional<std::array<int, 2>> size;
    if (app.canvas) {
        try {
            size = std::array<int, 2>{static_cast<int>(app.tk.call({"winfo", "width", *app.canvas}).as_int()),
                                      static_cast<int>(app.tk.call({"winfo", "height", *app.canvas}).as_int())};
        } catch (const std::exception&) {
            size.reset();
        }
    }
    const draw::CanvasInt o = draw::snap_origin(app.view, size);
    auto centre = draw::to_world(app.view, static_cast<double>(o[0]), static_cast<double>(o[1]));
    // Eight grid spacings in drawing units, and the base centre on a grid
    // point: the canvas grid step is whole pixels, so sizes taken from it
    // would change with the zoom.
    const double g = app.view.grid_step_world;
    double side = 0.0;
    if (g > 0.0 && std::isfinite(g)) {
        side = 8.0 * g;
        centre = {std::nearbyint(centre[0] / g) * g + 0.0, std::nearbyint(centre[1] / g) * g + 0.0};
    } else {
        const double zoom = app.view.zoom != 0.0 ? app.view.zoom : 1.0;
        side = 8.0 * draw::grid_step(app.view) / zoom;
    }
    return draw::insert_predefined_frame_at(template_host(app), kind, centre[0], centre[1],
                                            {{"bay", side}, {"height", side}});
}

void insert_default_truss_at_view_centre(QuorvaneApp& app, const std::string&) {
    std::optional<std::array<int, 2>> size;
    if (app.canvas) {
        try {
            size = std::array<int, 2>{static_cast<int>(app.tk.call({"winfo", "width", *app.canvas}).as_int()),
                                      static_cast<int>(app.tk.call({"winfo", "height", *app.canvas}).as_int())};
        } catch (const std::exception&) {
            size.reset();
        }
    }
    const draw::CanvasInt o = draw::snap_origin(app.view, size);
    const long long step = draw::grid_step(app.view);
    const long long panels = 6, span = panels * 2 * step, height = 3 * step;
    std::vector<std::array<double, 2>> b, t;
    for (long long i = 0; i <= panels; ++i) {
        b.push_back({static_cast<double>(o[0] - span / 2 + i * (span / panels)), static_cast<double>(o[1])});
    }
    for (std::size_t i = 1; i + 1 < b.size(); ++i) t.push_back({b[i][0], static_cast<double>(o[1] - height)});
    for (const auto& p : b) draw::create_node_world_canvas(app, p[0], p[1]);
    for (const auto& p : t) draw::create_node_world_canvas(app, p[0], p[1]);
    const auto member = [&app](const std::array<double, 2>& p, const std::array<double, 2>& q) {
        draw::create_member_world_canvas(app, p[0], p[1], q[0], q[1]);
    };
    for (std::size_t i = 0; i + 1 < b.size(); ++i) member(b[i], b[i + 1]);
    for (std::size_t i = 0; i + 1 < t.size(); ++i) member(t[i], t[i + 1]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(panels); ++i) {
        if (i % 2 == 0 && i < t.size()) member(b[i], t[i]);
        if (i % 2 == 1 && i - 1 < t.size()) member(b[i + 1], t[i - 1]);
    }
}

bool insert_predefined_frame(QuorvaneApp& app, const std::string& kind, std::optional<WizardLoads> wizard_loads) {
    if (wizard_loads) {
        try {
            const std::vector<std::int64_t> before = member_ids(app);
            if (!insert_frame_at_view_centre(app, kind)) return false;  // the guard's reason stays
            const std::string note = apply_structure_wizard_defaults(app, "frame", before, *wizard_loads);
            app.update_status("Inserted " + kind + note);
            return true;
        } catch (const std::exception&) {
            app.update_status("Insert frame failed");
            return false;
        }
    }
    const auto params = ui_tk::ask_frame(app, kind);
    if (!params) {
        app.update_status("Insert frame canceled");
        return false;
    }
    core::Value::Map p;
    for (const auto& [key, value] : *params) p.insert_or_assign(key, core::Value(value));
    core::Value::Map record;
    record.insert_or_assign("type", core::Value("frame"));
    record.insert_or_assign("kind", core::Value(kind));
    record.insert_or_assign("params", core::Value(std::move(p)));
    app.loads.pending_predef = core::Value(std::move(record));
    mode_label(app, "INSERT " + upper(kind));
    app.update_status("Insert " + kind + ": click the canvas to place the centre of its base");
    return false;
}

void insert_predefined_cable(QuorvaneApp& app, const std::string& kind) {
    if (app.dg && !app.dg->members.empty()) {
        ui_tk::messages::showinfo(app.tk, "Predefined Cable",
                                  "A cable is analyzed on its own. Start a new model, or delete the members already "
                                  "drawn, before inserting a cable.",
                                  {.parent = app.root});
        return;
    }
    const auto cable = ui_tk::ask_cable(app, kind);
    if (!cable) {
        app.update_status("Insert cable canceled");
        return;
    }
    core::Value::Map p;
    p.insert_or_assign("span", core::Value(cable->span));
    p.insert_or_assign("rise", core::Value(cable->rise));
    p.insert_or_assign("points", core::Value(cable->points));
    p.insert_or_assign("w", core::Value(cable->w));
    p.insert_or_assign("sag", core::Value(cable->sag));
    p.insert_or_assign("sag_x", core::Value(cable->sag_x));
    core::Value::Map record;
    record.insert_or_assign("type", core::Value("cable"));
    record.insert_or_assign("kind", core::Value(kind));
    record.insert_or_assign("params", core::Value(std::move(p)));
    app.loads.pending_predef = core::Value(std::move(record));
    mode_label(app, "INSERT " + upper(kind) + " CABLE");
    app.update_status("Insert " + kind + " cable: click the canvas to place the left support");
}

// ---------------------------------------------------------------------------
// Wizard defaults

double normal_angle(double x0, double y0, double x1, double y1, std::string_view direction) {
    const double dx = x1 - x0, dy = y1 - y0;
    double L = std::hypot(dx, dy);
    if (L == 0.0) L = 1.0;
    if (direction == "right" && std::abs(dy) <= 1e-6 * L) return 0.0;
    double nx = -dy / L, ny = dx / L;
    if ((direction == "down" && ny < 0) || (direction == "right" && nx < 0)) {
        nx = -nx;
        ny = -ny;
    }
    double deg = std::atan2(-ny, nx) * 180.0 / std::numbers::pi;
    deg = std::fmod(deg, 360.0);
    if (deg < 0) deg += 360.0;
    if (deg >= 360.0) deg -= 360.0;
    return deg + 0.0;  // never -0
}

void ensure_wizard_member_properties(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    auto materials = logic::list_materials();
    std::optional<std::int64_t> material;
    for (const auto& m : materials) {
        if (lower(m.type) == "steel") {
            material = m.id;
            break;
        }
    }
    if (!material && !materials.empty()) material = materials.front().id;
    if (!material) {
        logic::Material steel(0, "Wizard Steel", "Steel", 200000.0, 77.0);
        material = logic::save_material(steel).id;
    }
    std::optional<std::int64_t> section;
    for (const auto& s : logic::list_sections()) {
        if (s && s->A_mm2 > 0 && s->Ixx_mm4 > 0 && std::isfinite(s->A_mm2) && std::isfinite(s->Ixx_mm4)) {
            section = s->id;
            break;
        }
    }
    if (!section) {
        auto s = std::make_shared<logic::Section>();
        s->name = "Wizard Rectangular Section";
        s->type = "rectangle";
        core::Value::Map params;
        params.insert_or_assign("b_mm", core::Value(300.0));
        params.insert_or_assign("h_mm", core::Value(500.0));
        s->params = core::Value(std::move(params));
        section = logic::save_section(s)->id;
    }
    logic::assign_material_to_members(*material, ids);
    logic::assign_section_to_members(*section, ids);
}

std::string apply_structure_wizard_defaults(QuorvaneApp& app, const std::string& structure_type,
                                            const std::vector<std::int64_t>& member_ids_before,
                                            const WizardLoads& loads) {
    const std::set<std::int64_t> before(member_ids_before.begin(), member_ids_before.end());
    std::vector<draw::MemberRow> members;
    for (const auto& m : app.dg->members) {
        if (!before.count(m.id)) members.push_back(m);
    }
    if (members.empty()) return "";
    const logic::PropertyStores saved = logic::stores();
    std::vector<std::int64_t> ids;
    for (const auto& m : members) ids.push_back(m.id);
    ensure_wizard_member_properties(ids);

    std::string note;
    if (structure_type == "frame") {
        std::vector<draw::MemberRow> spans;
        for (const auto& m : members) {
            if (std::abs(m.y1 - m.y0) <= 1e-6) spans.push_back(m);
        }
        const auto full_span = [&](const char* category, double w) {
            auto def = std::make_shared<logic::Load>(0, "udl", "member");
            def->w_kNpm = w;
            def->axis_dir.reset();
            def->angle_global_deg = 270.0;
            def->category = category;
            logic::save_load(def);
            // Placed in one call: the store as a call per span leaves it.
            std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
            plan.reserve(spans.size());
            for (const auto& m : spans) {
                const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
                if (L <= 1e-9) continue;
                auto copy = logic::copy_load_for_application(*def);
                copy->scope = "member";
                copy->start = 0.0;
                copy->end = L;
                copy->axis_dir.reset();
                copy->angle_global_deg = 270.0;
                plan.emplace_back(m.id, std::move(copy));
            }
            logic::apply_loads_to_members(plan);
            return static_cast<int>(plan.size());
        };
        const int dead = full_span("Dead", loads.dead);
        const int live = full_span("Live", loads.live);
        note = "; analysis-ready frame with " + core::num::integer(dead) + " dead and " + core::num::integer(live) +
               " live UDL placement(s)";
    } else {
        std::vector<draw::MemberRow> top;
        for (const auto& m : members) {
            auto it = app.dg->member_roles.find(m.id);
            if (it != app.dg->member_roles.end() && lower(it->second) == "top") top.push_back(m);
        }
        if (top.empty()) {
            for (const auto& m : members) {
                if (std::abs(m.y1 - m.y0) > 1e-6) top.push_back(m);
            }
        }
        const std::vector<draw::NodeRow> nodes = app.dg->nodes;
        const auto node_at = [&nodes](double x, double y) -> std::optional<std::int64_t> {
            for (const auto& n : nodes) {
                if (std::abs(n.x - x) <= 1e-6 && std::abs(n.y - y) <= 1e-6) return n.id;
            }
            return std::nullopt;
        };
        std::vector<std::pair<std::int64_t, draw::MemberRow>> joint_members;
        for (const auto& m : top) {
            for (const auto& [x, y] : {std::pair{m.x0, m.y0}, std::pair{m.x1, m.y1}}) {
                const auto nid = node_at(x, y);
                if (!nid) continue;
                const bool known = std::any_of(joint_members.begin(), joint_members.end(),
                                               [&](const auto& jm) { return jm.first == *nid; });
                if (!known) joint_members.emplace_back(*nid, m);
            }
        }
        const auto joint_loads = [&](const char* category, double P, const char* direction) {
            auto def = std::make_shared<logic::Load>(0, "point", "node");
            def->P_kN = P;
            def->axis_dir.reset();
            def->category = category;
            logic::save_load(def);
            int count = 0;
            for (const auto& [nid, m] : joint_members) {
                auto copy = logic::copy_load_for_application(*def);
                copy->scope = "node";
                copy->angle_global_deg = normal_angle(m.x0, m.y0, m.x1, m.y1, direction);
                copy->axis_dir.reset();
                logic::apply_load_to_node(nid, copy);
                ++count;
            }
            return count;
        };
        const int n = joint_loads("Dead", loads.dead, "down") + joint_loads("Live", loads.live, "down") +
                      joint_loads("Wind", loads.wind, "right");
        note = "; analysis-ready truss with " + core::num::integer(n) + " normal joint point-load placement(s)";
    }
    // The loads and properties go with the placement's undo entry.
    if (!app.edit.undo_stack.empty()) {
        auto& entry = app.edit.undo_stack.back();
        entry.undo = [saved, undo = entry.undo] {
            logic::stores() = saved;
            if (undo) undo();
        };
    }
    try {
        draw::redraw(app);
    } catch (const std::exception&) {
        // A failing refresh leaves the loads placed.
    }
    return note;
}

// ---------------------------------------------------------------------------

void install_predefined_hooks(Hooks& hooks) {
    hooks.tools.insert_predefined_at = [](QuorvaneApp& app, const core::Value& record, double wx, double wy) {
        return insert_predefined_at(app, record, wx, wy);
    };
    hooks.ribbon_commands.open_structure_wizard = [](QuorvaneApp& app) { open_structure_wizard(app); };
    hooks.ribbon_commands.insert_predefined_beam = [](QuorvaneApp& app, const std::string& kind) {
        insert_predefined_beam(app, kind);
    };
    hooks.ribbon_commands.insert_predefined_truss = [](QuorvaneApp& app, const std::string& kind) {
        insert_predefined_truss(app, kind);
    };
    hooks.ribbon_commands.insert_predefined_frame = [](QuorvaneApp& app, const std::string& kind) {
        insert_predefined_frame(app, kind);
    };
    hooks.ribbon_commands.insert_predefined_cable = [](QuorvaneApp& app, const std::string& kind) {
        insert_predefined_cable(app, kind);
    };
}

}  // namespace app::predefined
