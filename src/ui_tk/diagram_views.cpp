#include "ui_tk/diagram_views.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "ui_tk/figure_render.hpp"

namespace ui_tk::diagram_views {

namespace schema = solution::schema;

double diagram_zoom(double value) {
    if (!std::isfinite(value)) return value > 0 ? 4.0 : 0.5;
    return std::clamp(core::num::round_to(value, 3), 0.5, 4.0);
}

std::string zoom_text(double zoom) {
    return core::num::fixed(core::num::round_half_even(zoom * 100.0), 0) + "%";
}

int label_font_size(double zoom) {
    return std::max(8, static_cast<int>(core::num::round_half_even(10.0 * zoom)));
}

int leader_width(double zoom) { return std::max(1, static_cast<int>(core::num::round_half_even(zoom))); }

double view_fraction(double world, double new_zoom, double anchor, double image_extent) {
    return std::max(0.0, (world * new_zoom - anchor) / std::max(image_extent, 1.0));
}

namespace {
std::string tag_key(std::string_view key) {
    std::string out(key);
    std::replace(out.begin(), out.end(), ':', '_');
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}
}  // namespace

std::string label_tag(std::string_view key) { return "diagram_value_" + tag_key(key); }
std::string leader_tag(std::string_view key) { return "diagram_leader_" + tag_key(key); }

std::string hex_colour(int r, int g, int b) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (int c : {r, g, b}) {
        c = std::clamp(c, 0, 255);
        out.push_back(digits[c / 16]);
        out.push_back(digits[c % 16]);
    }
    return out;
}

std::string caption_text(std::string_view caption) {
    const auto at = caption.find(". ");
    return std::string(at == std::string_view::npos ? caption : caption.substr(at + 2));
}

bool shown_kind(std::string_view kind) {
    static const std::set<std::string, std::less<>> kinds{"structure", "fbd", "afd", "sfd",
                                                          "bmd",       "member_force", "deflected"};
    return kinds.contains(kind);
}

namespace {
bool solved_fbd(const schema::Figure& f) {
    if (f.kind != "fbd") return false;
    const core::Value* reactions = f.scene.find("reactions");
    if (reactions == nullptr || !reactions->is_list()) return false;
    for (const core::Value& r : reactions->as_list()) {
        if (!r.is_map()) continue;
        const core::Value* v = r.find("value");
        if (v != nullptr && !v->is_null()) return true;
    }
    return false;
}
}  // namespace

std::vector<const schema::Figure*> shown_figures(const schema::SolutionDocument& doc) {
    std::vector<const schema::Figure*> candidates;
    if (doc.problem.figure) candidates.push_back(&*doc.problem.figure);
    for (const auto& section : doc.sections)
        for (const auto& step : section.steps)
            if (step.figure) candidates.push_back(&*step.figure);
    const auto solved = std::find_if(candidates.begin(), candidates.end(),
                                     [](const schema::Figure* f) { return solved_fbd(*f); });
    if (solved != candidates.end()) {
        const schema::Figure* keep = *solved;
        std::erase_if(candidates, [&](const schema::Figure* f) { return f->kind == "fbd" && f != keep; });
    }
    std::vector<const schema::Figure*> out;
    std::set<std::string, std::less<>> kinds;
    for (const schema::Figure* f : candidates)
        if (shown_kind(f->kind) && kinds.insert(f->kind).second) out.push_back(f);
    return out;
}

platform::gfx::RgbImage export_image(const schema::Figure& figure) {
    return figure_render::render(figure.scene.value(), WIDTH, HEIGHT, EXPORT_SCALE, figure.highlights);
}

std::string diagram_png(const schema::Figure& figure) {
    return platform::gfx::png_bytes(export_image(figure), EXPORT_DPI);
}

namespace {

namespace K = solution::scene_keys;

const core::Value::List& list_at(const core::Value& record, const char* key) {
    static const core::Value::List none;
    if (!record.is_map()) return none;
    const core::Value* v = record.find(key);
    return v != nullptr && v->is_list() ? v->as_list() : none;
}

std::string key_text(const core::Value& v) { return v.is_text() ? v.as_text() : v.str(); }

}  // namespace

namespace {

// The members of `diagram` drawn among `members`, each once, in diagram
// order.
std::vector<std::string> member_keys(const core::Value* diagram, const core::Value* members) {
    static const core::Value::List none;
    if (diagram == nullptr) return {};
    std::set<std::string> drawn;
    for (const core::Value& m : members != nullptr && members->is_list() ? members->as_list() : none)
        if (const core::Value* key = m.is_map() ? m.find(K::KEY) : nullptr) drawn.insert(key_text(*key));
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const core::Value& entry : list_at(*diagram, K::MEMBERS)) {
        const core::Value* member = entry.is_map() ? entry.find(K::MEMBER) : nullptr;
        if (member == nullptr) continue;
        std::string key = key_text(*member);
        if (drawn.count(key) && seen.insert(key).second) out.push_back(std::move(key));
    }
    return out;
}

}  // namespace

std::vector<std::string> isolated_member_keys(const core::Value& scene) {
    if (!scene.is_map()) return {};
    return member_keys(scene.find(K::DIAGRAM), scene.find(K::MEMBERS));
}

std::vector<std::string> isolated_member_keys(const schema::FigureScene& scene) {
    return member_keys(scene.find(K::DIAGRAM), scene.find(K::MEMBERS));
}

std::optional<core::Value> isolated_member_scene(const core::Value& scene, std::string_view key) {
    if (!scene.is_map() || scene.find(K::DIAGRAM) == nullptr || !scene.find(K::DIAGRAM)->is_map()) return std::nullopt;
    // The scene with that member's diagram entries alone: the isolation
    // then makes the one scene asked for.
    core::Value only = scene;
    core::Value::List entries;
    for (const core::Value& entry : list_at(*scene.find(K::DIAGRAM), K::MEMBERS)) {
        const core::Value* member = entry.is_map() ? entry.find(K::MEMBER) : nullptr;
        if (member != nullptr && key_text(*member) == key) entries.push_back(entry);
    }
    if (entries.empty()) return std::nullopt;
    only[K::DIAGRAM][K::MEMBERS] = core::Value(std::move(entries));
    auto scenes = solution::scenes::isolated_diagram_scenes(only);
    for (auto& [name, s] : scenes)
        if (name == key) return std::move(s);
    return std::nullopt;
}

}  // namespace ui_tk::diagram_views
