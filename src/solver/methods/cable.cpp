#include "solver/methods/cable.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/errors.hpp"

namespace solver::methods::cable {

using model::structure::CableSpec;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using model::structure::Support;
using solver::cable::CableDist;
using solver::cable::CableLoads;
using solver::cable::CablePoint;

namespace {

const char* const MSG_MOMENT = "A cable cannot resist a moment. Remove the moment load.";
const char* const MSG_VERTICAL =
    "Cable analysis takes vertical loads only. Remove the horizontal or inclined load.";
const char* const MSG_VERTICAL_SEGMENT =
    "A distributed load lies on a vertical cable segment, which has no horizontal length to "
    "carry it. Move the cable joints apart horizontally.";
const char* const MSG_NO_JOINTS = "The cable has no joints. Insert the cable again.";
const char* const MSG_ORDER =
    "The cable joints must run from left to right. Do not move one past another.";
const char* const MSG_HINGES = "A cable needs a hinge at both ends and no other support.";
const char* const MSG_SAG =
    "The sag location no longer lies between the two supports. Insert the cable again.";

const CableSpec& cable_of(const StructuralModel& model) {
    if (!model.cable()) throw core::ValueError("The model holds no cable.");
    return *model.cable();
}

}  // namespace

GatheredLoads gather_loads(const StructuralModel& model) {
    const CableSpec& spec = cable_of(model);
    if (spec.nodes().empty()) throw core::ValueError(MSG_NO_JOINTS);
    const double x0 = model.node(spec.nodes().front()).x();
    const double span = model.node(spec.nodes().back()).x() - x0;

    std::vector<CablePoint> points;
    std::vector<CableDist> dists;
    double direct_a = 0.0;
    double direct_b = 0.0;

    const auto add_point = [&](double x, double down) {
        if (x <= END) {
            direct_a += down;
        } else if (x >= span - END) {
            direct_b += down;
        } else {
            points.push_back({x, down});
        }
    };

    for (const NodalLoad& load : model.nodal_loads()) {
        if (std::abs(load.mz()) > VERTICAL) throw core::ValueError(MSG_MOMENT);
        if (std::abs(load.fx()) > VERTICAL) throw core::ValueError(MSG_VERTICAL);
        add_point(model.node(load.node()).x() - x0, -load.fy());
    }

    for (const MemberLoad& load : model.member_loads()) {
        if (load.kind() == "moment") throw core::ValueError(MSG_MOMENT);
        if (std::abs(load.dx()) > VERTICAL) throw core::ValueError(MSG_VERTICAL);
        const Member& member = model.member(load.member());
        const auto geo = model.geometry(member);
        const double c = geo.c;
        const double start = model.node(member.i()).x() - x0;
        if (load.kind() == "point") {
            add_point(start + load.a() * c, -load.dy() * load.p());
            continue;
        }
        // A distributed load: intensities per metre of member become
        // intensities per horizontal metre.
        if (!(std::abs(c) > 0.0)) throw core::ValueError(MSG_VERTICAL_SEGMENT);
        const bool parabolic = load.kind() == "parabolic";
        const double xa = start + load.a() * c;
        const double xb = start + load.b().value_or(load.a()) * c;
        double q1 = -load.dy() * load.w1() / std::abs(c);
        double q2 = -load.dy() * load.w2() / std::abs(c);
        // A member drawn from right to left: the load's start lies at the
        // larger x.  The symmetric parabola needs no exchange.
        if (c < 0.0 && !parabolic) std::swap(q1, q2);
        dists.push_back(CableDist{std::min(xa, xb), std::max(xa, xb), q1, parabolic ? q1 : q2,
                                  parabolic ? "parabolic" : "linear"});
    }

    std::stable_sort(points.begin(), points.end(), [](const CablePoint& a, const CablePoint& b) {
        return a.x < b.x || (a.x == b.x && a.P < b.P);
    });
    return GatheredLoads{CableLoads(std::move(points), std::move(dists)), direct_a, direct_b};
}

std::vector<std::string> geometry_issues(const StructuralModel& model) {
    const CableSpec& spec = cable_of(model);
    if (spec.nodes().empty()) return {MSG_NO_JOINTS};

    std::vector<double> xs;
    xs.reserve(spec.nodes().size());
    for (int node : spec.nodes()) xs.push_back(model.node(node).x());

    std::vector<std::string> issues;

    for (std::size_t k = 1; k < xs.size(); ++k) {
        if (xs[k] <= xs[k - 1]) {
            issues.emplace_back(MSG_ORDER);
            break;
        }
    }

    std::map<int, std::string> supported;  // joint -> kind; a later support replaces
    for (const Support& sup : model.supports()) supported[sup.node()] = sup.kind();
    const std::set<int> ends{spec.nodes().front(), spec.nodes().back()};
    std::set<int> supported_joints;
    bool all_pins = true;
    for (const auto& [node, kind] : supported) {
        supported_joints.insert(node);
        if (kind != "pin") all_pins = false;
    }
    if (supported_joints != ends || !all_pins) issues.emplace_back(MSG_HINGES);

    const double d = xs.back() - xs.front();
    if (d > 0.0 && !(0.0 < spec.sag_x() && spec.sag_x() < d)) issues.emplace_back(MSG_SAG);

    return issues;
}

}  // namespace solver::methods::cable
