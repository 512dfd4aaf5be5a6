#include "solver/methods/approximate.hpp"

#include "solution/labels.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace solver::methods::approximate {

using model::structure::Member;
using model::structure::StructuralModel;
using model::structure::Support;

namespace {

const char* const MSG_NOT_ORTHOGONAL =
    "Approximate methods need vertical columns and horizontal beams.";
const char* const MSG_NO_SUPPORTS =
    "The approximate methods need a frame standing on supports at its column bases; this "
    "model has no supports.";
const char* const MSG_MISSING_JOINT =
    "The approximate methods need every member and support to stand at a joint of the model.";
const char* const MSG_MIXED_BASES =
    "The ground-story column bases mix fixed and pinned supports, so the inflection points of "
    "that story are not defined by the approximate methods. Use an exact method.";
const char* const MSG_TRUSS_MEMBER =
    "The approximate methods need rigid joints; pin-ended (truss) members are not allowed.";
const char* const MSG_HINGE =
    "The approximate methods need rigid joints; internal hinges (member-end releases) other "
    "than at the column bases are not allowed.";

double height(const StructuralModel& model, int node_id) { return model.node(node_id).y(); }

}  // namespace

std::string _label(const StructuralModel& model, int node_id, const JointNamer& namer) {
    try {
        if (namer) return namer(model, node_id);
        return solution::labels::make_labels(model).n(node_id);
    } catch (const std::exception&) {
        // Fall back to the id below.
    }
    return core::num::integer(node_id);
}

int _bottom(const StructuralModel& model, const Member& col) {
    return height(model, col.i()) < height(model, col.j()) ? col.i() : col.j();
}

int _top(const StructuralModel& model, const Member& col) {
    return height(model, col.j()) > height(model, col.i()) ? col.j() : col.i();
}

void _ground_inflection(const StructuralModel& model, Story& story, const JointNamer& namer) {
    std::set<int> bases;
    std::vector<std::string> kinds;
    for (const Member& col : story.columns) {
        const int nb = _bottom(model, col);
        bases.insert(nb);
        const std::optional<Support> sup = model.support_at(nb);
        const bool base_release = col.i() == nb ? col.release_i() : col.release_j();
        if (!sup || (sup->kind() != "fixed" && sup->kind() != "pin") || !sup->released().empty()) {
            const std::string what = sup ? "a " + sup->kind() : "unsupported";
            throw core::ValueError("The column base at joint " + _label(model, nb, namer) +
                                   " is " + what +
                                   ". The portal and cantilever methods need every "
                                   "ground-story column base to be fixed or pinned.");
        }
        kinds.push_back(sup->kind() == "pin" || base_release ? "pinned" : "fixed");
    }
    for (const Support& sup : model.supports()) {
        if (!bases.contains(sup.node())) {
            throw core::ValueError("The support at joint " + _label(model, sup.node(), namer) +
                                   " is not at a ground-story column base; the approximate "
                                   "methods apply only to frames supported at their column "
                                   "bases.");
        }
    }
    if (kinds.empty()) return;  // only reached for a story without columns
    for (const std::string& kind : kinds) {
        if (kind != kinds.front()) throw core::ValueError(MSG_MIXED_BASES);
    }
    story.base = kinds.front();
    story.y0 = kinds.front() == "pinned" ? 0.0 : story.h / 2.0;
}

void _check_releases(const StructuralModel& model, const std::vector<Story>& stories) {
    std::unordered_map<int, int> ground;  // column id -> base joint
    if (!stories.empty()) {
        for (const Member& col : stories.front().columns) ground[col.id()] = _bottom(model, col);
    }
    for (const Member& m : model.members()) {
        if (m.role() == "truss") throw core::ValueError(MSG_TRUSS_MEMBER);
        const auto base = ground.find(m.id());
        // The only release allowed is at the base joint of a ground-story column.
        const auto allowed_at = [&](int joint) {
            return base != ground.end() && base->second == joint;
        };
        if (m.release_i() && !allowed_at(m.i())) throw core::ValueError(MSG_HINGE);
        if (m.release_j() && !allowed_at(m.j())) throw core::ValueError(MSG_HINGE);
    }
}

FrameLayout _frame_layout(const StructuralModel& model, const JointNamer& namer) {
    FrameLayout layout;

    // 1. Columns and beams; the column test comes first.
    for (const Member& m : model.members()) {
        if (!model.has_node(m.i()) || !model.has_node(m.j())) {
            throw core::ValueError(MSG_MISSING_JOINT);
        }
        const auto geo = model.geometry(m);
        if (std::abs(geo.c) < TOL) {
            layout.cols.push_back(m);
        } else if (std::abs(geo.s) < TOL) {
            layout.beams.push_back(m);
        } else {
            throw core::ValueError(MSG_NOT_ORTHOGONAL);
        }
    }

    // 2. Base level: the lowest support joint.
    if (model.supports().empty()) throw core::ValueError(MSG_NO_SUPPORTS);
    for (const Support& sup : model.supports()) {
        if (!model.has_node(sup.node())) throw core::ValueError(MSG_MISSING_JOINT);
    }
    double base_level = height(model, model.supports().front().node());
    for (const Support& sup : model.supports()) {
        base_level = std::min(base_level, height(model, sup.node()));
    }

    // 3. Levels: beam-end heights rounded to 6 decimals, distinct, ascending.
    std::set<double> level_set;
    for (const Member& beam : layout.beams) {
        level_set.insert(core::num::round_to(height(model, beam.i()), 6));
        level_set.insert(core::num::round_to(height(model, beam.j()), 6));
    }
    layout.levels.assign(level_set.begin(), level_set.end());

    // 4. One story per level.
    double prev = base_level;
    for (double lv : layout.levels) {
        Story story;
        for (const Member& col : layout.cols) {
            const double y1 = height(model, col.i());
            const double y2 = height(model, col.j());
            const double ya = std::min(y1, y2);
            const double yb = std::max(y1, y2);
            if (std::abs(ya - prev) < TOL && std::abs(yb - lv) < TOL) story.columns.push_back(col);
        }
        std::stable_sort(story.columns.begin(), story.columns.end(),
                         [&](const Member& a, const Member& b) {
                             return model.node(a.i()).x() < model.node(b.i()).x();
                         });
        story.bottom = prev;
        story.top = lv;
        story.h = lv - prev;
        story.y0 = (lv - prev) / 2.0;
        layout.stories.push_back(std::move(story));
        prev = lv;
    }

    // 5. Ground-story inflection, when the ground story has columns.
    if (!layout.stories.empty() && !layout.stories.front().columns.empty()) {
        _ground_inflection(model, layout.stories.front(), namer);
    }

    // 6. Releases and truss members, in every case.
    _check_releases(model, layout.stories);
    return layout;
}

}  // namespace solver::methods::approximate
