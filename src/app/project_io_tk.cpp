// The main window's project: snapshot and apply over the window's state,
// the stores and the active unit system; the clean mark and the autosave.
#include "app/project_io.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/app.hpp"
#include "app/undo_history.hpp"
#include "core/errors.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"
#include "persistence/conv.hpp"
#include "persistence/project_format.hpp"
#include "units.hpp"

#if __has_include("draw/store.hpp")
#include "draw/store.hpp"
#define QUORVANE_HAS_DRAWING_STORE 1
#endif

namespace app::project_io {

using core::Value;
namespace conv = persistence::conv;

// --- drawing -----------------------------------------------------------------------

Value saved_drawing(const QuorvaneApp& app) {
#ifdef QUORVANE_HAS_DRAWING_STORE
    if (app.dg) return app.dg->to_saved();
#else
    (void)app;
#endif
    return Value::Map{};
}

void load_drawing(QuorvaneApp& app, const Value& canvas) {
#ifdef QUORVANE_HAS_DRAWING_STORE
    // A support row of joint and type alone stands at 90 degrees, as in
    // converted legacy files.
    Value block = canvas.is_map() ? canvas : Value(Value::Map{});
    if (Value* supports = block.find("supports"); supports && supports->is_list()) {
        for (Value& row : supports->as_list())
            if (row.is_list() && row.size() == 2) row.push_back(90.0);
    }
    app.dg = std::make_shared<draw::DrawingStore>(draw::DrawingStore::from_saved(block));
#else
    (void)app;
    (void)canvas;
#endif
}

namespace {

// Removes the load placements whose member or joint is not in the drawing;
// their identifiers in store order.
Value::List remove_obsolete_placements(QuorvaneApp& app) {
    Value::List ids;
#ifdef QUORVANE_HAS_DRAWING_STORE
    if (!app.dg) return ids;
    std::vector<std::int64_t> member_ids, node_ids;
    for (const auto& m : app.dg->members) member_ids.push_back(m.id);
    for (const auto& n : app.dg->nodes) node_ids.push_back(n.id);
    for (const logic::LoadPtr& l : logic::remove_orphaned_load_placements(member_ids, node_ids)) ids.emplace_back(l->id);
#else
    (void)app;
#endif
    return ids;
}

// Sections, materials, truss roles and end releases given to member ids
// that the drawing lacks would pass, unseen, to the next member drawn under
// such an id: they go, as placements on such members do.
void remove_obsolete_member_properties(QuorvaneApp& app) {
#ifdef QUORVANE_HAS_DRAWING_STORE
    if (!app.dg) return;
    std::set<std::int64_t> drawn;
    for (const auto& m : app.dg->members) drawn.insert(m.id);
    const auto prune = [&drawn](auto& map) {
        std::vector<std::int64_t> gone;
        for (const auto& [id, value] : map) {
            if (!drawn.contains(id)) gone.push_back(id);
        }
        for (const std::int64_t id : gone) map.erase(id);
    };
    logic::PropertyStores& stores = logic::stores();
    prune(stores.member_section);
    prune(stores.member_material);
    prune(app.dg->member_roles);
    prune(app.dg->member_releases);
#else
    (void)app;
#endif
}

}  // namespace

// --- load sets ---------------------------------------------------------------------

namespace {

// A set held as a list: its elements once each, in canonical order.
Value as_set(const Value& list) {
    std::map<std::string, Value> ordered;
    for (const Value& v : list.as_list()) ordered.emplace(canonical_text(v), v);
    Value::List out;
    for (auto& [key, v] : ordered) out.push_back(std::move(v));
    return out;
}

// Live-load patterns: each pattern that is a list is a set.
Value patterns_as_sets(const Value& v) {
    if (!v.is_list()) return v;
    Value::List patterns;
    for (const Value& p : v.as_list()) patterns.push_back(p.is_list() ? as_set(p) : p);
    return patterns;
}

Value load_sets_of(const draw::LoadSetState& s) {
    Value::Map out;
    out["_generated_load_combinations"] = Value(Value::List(s.generated_load_combinations));
    out["_active_load_combination_id"] =
        s.active_load_combination_id ? Value(static_cast<std::int64_t>(*s.active_load_combination_id)) : Value();
    out["_show_load_combinations_only"] = s.show_load_combinations_only;
    out["_live_load_patterns"] = s.live_load_patterns ? patterns_as_sets(*s.live_load_patterns) : Value();
    out["_active_live_pattern"] =
        s.active_live_pattern ? (s.active_live_pattern->is_list() ? as_set(*s.active_live_pattern) : *s.active_live_pattern)
                              : Value();
    out["_active_live_pattern_id"] = s.active_live_pattern_id ? Value(*s.active_live_pattern_id) : Value();
    out["_generated_live_patterns_in_analysis"] = s.generated_live_patterns_in_analysis;
    out["_lateral_load_cases"] = s.lateral_load_cases.value_or(Value());
    // The applied loads the last generations saw, so that a reopened project
    // still knows when its combinations or cases are out of date.  Written
    // only when known: files without them open as before.
    if (s.load_combinations_fingerprint) out["_load_combinations_fingerprint"] = *s.load_combinations_fingerprint;
    if (s.live_load_patterns_fingerprint) out["_live_load_patterns_fingerprint"] = *s.live_load_patterns_fingerprint;
    return out;
}

bool flag(const Value& v) { return v.is_bool() ? v.as_bool() : conv::truthy(v); }

// The load sets from a document's "load_sets": an entry that is null or
// missing takes its start value.
void apply_load_sets(draw::LoadSetState& s, const Value& sets_in) {
    const Value empty = Value::Map{};
    const Value& sets = sets_in.is_map() ? sets_in : empty;
    if (!sets_in.is_null() && !sets_in.is_map() && conv::truthy(sets_in))
        throw core::TypeError("the load sets are not a mapping");
    auto get = [&](const char* name) -> Value { return sets.get_or(name, Value()); };
    draw::LoadSetState fresh;
    fresh.loads_visible = s.loads_visible;
    fresh.generated_pattern_show_live_only = s.generated_pattern_show_live_only;
    fresh.load_category_visibility = s.load_category_visibility;

    if (Value v = get("_generated_load_combinations"); !v.is_null()) {
        if (!v.is_list()) throw core::TypeError("load combinations must be a list");
        fresh.generated_load_combinations = v.as_list();
    }
    if (Value v = get("_active_load_combination_id"); !v.is_null()) {
        if (v.is_real() && v.as_real() != std::trunc(v.as_real()))
            throw core::ValueError("a load combination id is not a whole number");
        const std::int64_t id = conv::to_int(v);
        if (id < 0) throw core::ValueError("a load combination id is out of range");
        fresh.active_load_combination_id = static_cast<std::size_t>(id);
    }
    if (Value v = get("_show_load_combinations_only"); !v.is_null()) fresh.show_load_combinations_only = flag(v);
    if (Value v = get("_live_load_patterns"); !v.is_null()) {
        fresh.live_load_patterns = patterns_as_sets(v);
    }
    if (Value v = get("_active_live_pattern"); !v.is_null()) fresh.active_live_pattern = v.is_list() ? as_set(v) : v;
    if (Value v = get("_active_live_pattern_id"); !v.is_null()) fresh.active_live_pattern_id = conv::to_text(v);
    if (Value v = get("_generated_live_patterns_in_analysis"); !v.is_null())
        fresh.generated_live_patterns_in_analysis = flag(v);
    if (Value v = get("_lateral_load_cases"); !v.is_null()) fresh.lateral_load_cases = v;
    if (Value v = get("_load_combinations_fingerprint"); v.is_text()) fresh.load_combinations_fingerprint = v.as_text();
    if (Value v = get("_live_load_patterns_fingerprint"); v.is_text())
        fresh.live_load_patterns_fingerprint = v.as_text();
    // The picks that belong to the old model go.
    s = std::move(fresh);
}

}  // namespace

void set_display_units(QuorvaneApp& app, const std::string& system) {
    try {
        ::units::set_system(system);
    } catch (const core::ValueError&) {
        // Not a display system: the active one stays.
    }
    const std::string code = ::units::system() == "US" ? "EN" : "SI";
    app.units = code;
    if (app.installed.units_button) {
        try {
            app.tk.call({*app.installed.units_button, "configure", "-text", units_button_text(code)});
        } catch (const std::exception&) {
            // A window being torn down keeps its label.
        }
    }
}

namespace {

// The method dialog's last choice as the project keeps it: {"primary",
// "deflection"} (deflection null when none was chosen), or {} when there is
// none.
Value last_analysis_of(const std::optional<results::MethodChoice>& choice) {
    Value::Map out;
    if (!choice) return out;
    out["primary"] = choice->primary;
    out["deflection"] = choice->deflection ? Value(*choice->deflection) : Value();
    return out;
}

// Back from the file; anything without a method code is no choice.
std::optional<results::MethodChoice> last_choice_from(const Value& v) {
    if (!v.is_map()) return std::nullopt;
    const Value* primary = v.find("primary");
    if (primary == nullptr || !primary->is_text() || primary->as_text().empty()) return std::nullopt;
    results::MethodChoice choice{primary->as_text(), std::nullopt};
    if (const Value* d = v.find("deflection"); d != nullptr && d->is_text() && !d->as_text().empty())
        choice.deflection = d->as_text();
    return choice;
}

}  // namespace

// --- snapshot and apply --------------------------------------------------------------

ProjectCopy copy_project(const QuorvaneApp& app) {
    ProjectCopy copy;
#ifdef QUORVANE_HAS_DRAWING_STORE
    if (app.dg) copy.drawing = std::make_shared<const draw::DrawingStore>(*app.dg);
#endif
    copy.session = logic::copy_session();
    copy.load_sets = load_sets_of(app.loads);
    copy.title = app.project.project_title_or_default();
    copy.units = ::units::system();
    copy.last_analysis = last_analysis_of(app.analysis.v1_last_choice);
    copy.created = app.project.project_created.value_or("");
    copy.extra = app.project.project_extra.value_or(Value());
    return copy;
}

Value snapshot_of(const ProjectCopy& copy) {
    persistence::CaptureInput in;
#ifdef QUORVANE_HAS_DRAWING_STORE
    in.canvas = copy.drawing ? copy.drawing->to_saved() : Value(Value::Map{});
#else
    in.canvas = Value::Map{};
#endif
    in.session = logic::serialize_session(copy.session);
    in.load_sets = copy.load_sets;
    in.title = copy.title;
    in.units = copy.units;
    in.last_analysis = copy.last_analysis;
    in.created = copy.created;
    in.extra = copy.extra;
    return persistence::capture(in);
}

std::string fingerprint_of(const ProjectCopy& copy) { return fingerprint_of(snapshot_of(copy)); }

Value snapshot(const QuorvaneApp& app) { return snapshot_of(copy_project(app)); }

void apply(QuorvaneApp& app, const Value& data) {
    const Value& canvas = data.get("canvas");  // KeyError before anything changes
    load_drawing(app, canvas);

    Value session = data.get_or("session", Value());
    if (!conv::truthy(session)) session = Value::Map{};
    Value report = logic::load_session(session);
    if (report.is_null()) report = Value::Map{};
    // Placements on members or joints that the drawing does not have would
    // be dropped silently by the next analysis: they go now, and the load
    // report names them so that Open can say so.
    const Value::List obsolete = remove_obsolete_placements(app);
    remove_obsolete_member_properties(app);
    if (!obsolete.empty() && report.is_map()) report.as_map().insert_or_assign("placements", Value(obsolete));
    app.project.project_load_report = report;

    app.project.project_extra = persistence::extra_keys(data);
    apply_load_sets(app.loads, data.get_or("load_sets", Value()));

    std::string system = "SI";
    const Value units_entry = data.get_or("units", Value());
    if (conv::truthy(units_entry)) {
        if (!units_entry.is_map()) throw core::TypeError("'units' is not a mapping");
        if (const Value* display = units_entry.find("display"); display && conv::truthy(*display))
            system = conv::to_text(*display);
    }
    set_display_units(app, system);

    const Value title = data.get_or("title", Value());
    app.project.project_title = conv::truthy(title) ? conv::to_text(title) : std::string();
    const Value* created = data.find("created_utc");
    if (created != nullptr && !created->is_null()) app.project.project_created = conv::to_text(*created);
    else app.project.project_created.reset();
    app.analysis.reset_for_new_project();
    app.analysis.v1_last_choice = last_choice_from(data.get_or("last_analysis", Value()));
    clear_undo(app);
}

void reset(QuorvaneApp& app) {
    if (app.hooks.drawing.init) app.hooks.drawing.init(app);
    else load_drawing(app, Value::Map{});
    Value::List materials;
    for (const auto& m : ::materials::list_materials()) materials.push_back(::materials::material_to_record(m));
    Value::Map session;
    session["loads"] = Value::List{};
    session["member_material"] = Value::Map{};
    session["member_section"] = Value::Map{};
    session["materials"] = std::move(materials);
    session["sections"] = Value::List{};
    (void)logic::load_session(Value(std::move(session)));
    apply_load_sets(app.loads, Value());
    app.project.project_title = std::string();
    app.project.project_created.reset();
    app.project.project_path.reset();
    app.project.project_extra.reset();
    app.project.project_load_report = Value::Map{};
    app.analysis.reset_for_new_project();
    clear_undo(app);
}

std::string skipped_summary(const QuorvaneApp& app) {
    const Value report = app.project.project_load_report.value_or(Value::Map{});
    if (!report.is_map()) return "";
    std::vector<std::string> parts;
    auto part = [&](const char* key, const char* word) {
        const Value* v = report.find(key);
        if (v == nullptr || !conv::truthy(*v)) return;
        parts.push_back(v->str() + word);
    };
    part("loads", " load(s)");
    part("sections", " section(s)");
    std::string note;
    if (!parts.empty()) {
        std::string joined = parts[0];
        for (std::size_t k = 1; k < parts.size(); ++k) joined += " and " + parts[k];
        note = "Some items in this project could not be read and were skipped: " + joined + ".";
    }
    if (const Value* placements = report.find("placements"); placements && placements->is_list() &&
                                                             !placements->as_list().empty()) {
        std::string ids;
        for (const Value& id : placements->as_list()) ids += (ids.empty() ? "#" : ", #") + id.str();
        note += std::string(note.empty() ? "" : " ") +
                "Load placement(s) on members or joints that are not in the drawing were removed: " + ids + ".";
    }
    if (note.empty()) return "";
    return note + " Check the model before saving, because saving will not keep them.";
}

// --- clean mark and autosave -------------------------------------------------------------

std::string fingerprint(const QuorvaneApp& app) { return fingerprint_of(copy_project(app)); }

bool is_dirty(const QuorvaneApp& app) { return differs(fingerprint(app), app.project.project_clean_fp); }

void mark_clean(QuorvaneApp& app) { app.project.project_clean_fp = fingerprint(app); }

std::optional<std::filesystem::path> autosave(QuorvaneApp& app) {
    if (!is_dirty(app)) return std::nullopt;
    if (!app.project.autosave_id || app.project.autosave_id->empty())
        app.project.autosave_id = new_autosave_id();
    return write_autosave(app.project, snapshot(app));
}

AutosaveJob prepare_autosave(QuorvaneApp& app) {
    AutosaveJob job;
    job.copy = copy_project(app);
    job.clean_fp = app.project.project_clean_fp;
    job.target = prepare_autosave(app.project);
    return job;
}

std::optional<std::filesystem::path> run_autosave(const AutosaveJob& job) {
    Value document = snapshot_of(job.copy);
    if (!differs(fingerprint_of(document), job.clean_fp)) return std::nullopt;
    if (!write_prepared_autosave(job.target, std::move(document))) return std::nullopt;
    return job.target.path;
}

void discard_autosave(QuorvaneApp& app) { discard_autosave(app.project); }

}  // namespace app::project_io
