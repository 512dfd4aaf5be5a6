#include "solver/methods/cable.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"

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

// ---------------------------------------------------------------------------
// Method entry

namespace {

core::Value pair_value(double a, double b) { return core::Value(core::Value::List{a, b}); }

int as_id(const core::Value& v) { return static_cast<int>(v.as_int()); }

}  // namespace

core::Value CableRecord::to_value() const {
    core::Value::List row_list;
    for (const CableJointRow& r : rows) {
        core::Value::Map e;
        e.insert_or_assign("node", core::Value(r.node));
        e.insert_or_assign("x", core::Value(r.x));
        e.insert_or_assign("drawn_y", core::Value(r.drawn_y));
        e.insert_or_assign("y", core::Value(r.y));
        e.insert_or_assign("T", core::Value(r.T));
        row_list.emplace_back(std::move(e));
    }
    core::Value::List seg_list;
    for (const CableSegmentRow& r : segments) {
        core::Value::Map e;
        e.insert_or_assign("member", core::Value(r.member));
        e.insert_or_assign("T", core::Value(r.T));
        e.insert_or_assign("i", core::Value(r.i));
        e.insert_or_assign("j", core::Value(r.j));
        seg_list.emplace_back(std::move(e));
    }
    core::Value::Map beam_map;
    if (beam) {
        beam_map.insert_or_assign("V0a", core::Value(beam->V0a));
        beam_map.insert_or_assign("V0b", core::Value(beam->V0b));
        beam_map.insert_or_assign("M0", core::Value(beam->M0));
    }
    core::Value::List curve_list;
    for (const auto& [x, y] : curve) curve_list.push_back(pair_value(x, y));

    core::Value::Map out;
    out.insert_or_assign("kind", core::Value(kind));
    out.insert_or_assign("span", core::Value(span));
    out.insert_or_assign("rise", core::Value(rise));
    out.insert_or_assign("sag", core::Value(sag));
    out.insert_or_assign("sag_x", core::Value(sag_x));
    out.insert_or_assign("w", core::Value(w));
    out.insert_or_assign("H", core::Value(H));
    out.insert_or_assign("V_a", core::Value(V_a));
    out.insert_or_assign("V_b", core::Value(V_b));
    out.insert_or_assign("direct_a", core::Value(direct_a));
    out.insert_or_assign("direct_b", core::Value(direct_b));
    out.insert_or_assign("T_a", core::Value(T_a));
    out.insert_or_assign("T_b", core::Value(T_b));
    out.insert_or_assign("T_max", core::Value(T_max));
    out.insert_or_assign("T_max_x", core::Value(T_max_x));
    out.insert_or_assign("length", core::Value(length));
    out.insert_or_assign("low_x", core::Value(low_x));
    out.insert_or_assign("low_y", core::Value(low_y));
    out.insert_or_assign("rows", core::Value(std::move(row_list)));
    out.insert_or_assign("segments", core::Value(std::move(seg_list)));
    out.insert_or_assign("beam", core::Value(std::move(beam_map)));
    out.insert_or_assign("total_down", core::Value(total_down));
    out.insert_or_assign("moment_a", core::Value(moment_a));
    out.insert_or_assign("sag_found", core::Value(sag_found));
    out.insert_or_assign("curve", core::Value(std::move(curve_list)));
    out.insert_or_assign("reshaped", core::Value(reshaped));
    out.insert_or_assign("has_other_loads", core::Value(has_other_loads));
    return core::Value(std::move(out));
}

CableRecord CableRecord::from_value(const core::Value& record) {
    const auto num = [&](const char* key) { return record.get(key).as_number(); };
    CableRecord out;
    out.kind = record.get("kind").as_text();
    out.span = num("span");
    out.rise = num("rise");
    out.sag = num("sag");
    out.sag_x = num("sag_x");
    out.w = num("w");
    out.H = num("H");
    out.V_a = num("V_a");
    out.V_b = num("V_b");
    out.direct_a = num("direct_a");
    out.direct_b = num("direct_b");
    out.T_a = num("T_a");
    out.T_b = num("T_b");
    out.T_max = num("T_max");
    out.T_max_x = num("T_max_x");
    out.length = num("length");
    out.low_x = num("low_x");
    out.low_y = num("low_y");
    for (const core::Value& e : record.get("rows").as_list()) {
        out.rows.push_back({as_id(e.get("node")), e.get("x").as_number(),
                            e.get("drawn_y").as_number(), e.get("y").as_number(),
                            e.get("T").as_number()});
    }
    for (const core::Value& e : record.get("segments").as_list()) {
        out.segments.push_back(
            {as_id(e.get("member")), e.get("T").as_number(), as_id(e.get("i")), as_id(e.get("j"))});
    }
    const core::Value& beam = record.get("beam");
    if (beam.size() > 0) {
        out.beam = solver::cable::CableBeam{
            beam.get("V0a").as_number(), beam.get("V0b").as_number(), beam.get("M0").as_number()};
    }
    out.total_down = num("total_down");
    out.moment_a = num("moment_a");
    out.sag_found = num("sag_found");
    for (const core::Value& p : record.get("curve").as_list()) {
        out.curve.emplace_back(p.at(0).as_number(), p.at(1).as_number());
    }
    out.reshaped = num("reshaped");
    out.has_other_loads = record.get("has_other_loads").as_bool();
    return out;
}

std::vector<Member> _chain_members(const StructuralModel& model) {
    const CableSpec& spec = cable_of(model);
    std::map<std::pair<int, int>, const Member*> by_pair;  // the last member wins
    for (const Member& m : model.members()) {
        by_pair[{std::min(m.i(), m.j()), std::max(m.i(), m.j())}] = &m;
    }
    std::vector<Member> chain;
    const std::vector<int>& nodes = spec.nodes();
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        const int a = nodes[k];
        const int b = nodes[k + 1];
        const auto found = by_pair.find({std::min(a, b), std::max(a, b)});
        if (found == by_pair.end()) {
            throw core::KeyError("no cable member joins joints " + core::num::integer(a) + " and " +
                                 core::num::integer(b));
        }
        chain.push_back(*found->second);
    }
    return chain;
}

result::AnalysisResult solve(const StructuralModel& model,
                             const engine::types::Classification& /*cls*/,
                             const AnalysisOptions& /*options*/) {
    // 1. Cable and supports.
    const CableSpec& spec = cable_of(model);
    if (spec.nodes().empty()) throw core::ValueError(MSG_NO_JOINTS);
    const int id_a = spec.nodes().front();
    const int id_b = spec.nodes().back();
    const auto& A = model.node(id_a);
    const auto& B = model.node(id_b);
    const double span = B.x() - A.x();
    const double rise = B.y() - A.y();

    // 2.–4. Loads, stations and the solution.
    const GatheredLoads gathered = gather_loads(model);
    const CableLoads& loads = gathered.loads;
    std::vector<double> stations;
    for (int node : spec.nodes()) stations.push_back(model.node(node).x() - A.x());
    const solver::cable::CableSolution sol = solver::cable::solve_shape(
        spec.kind(), span, rise, spec.sag(), spec.sag_x(), spec.w(), loads, stations);

    CableRecord rec;
    // 5. Joint rows.
    for (std::size_t k = 0; k < spec.nodes().size(); ++k) {
        const int node = spec.nodes()[k];
        const double x = stations[k];
        rec.rows.push_back({node, x, model.node(node).y() - A.y(), sol.y(x),
                            std::max(sol.tension(x, "left"), sol.tension(x, "right"))});
    }

    // 6. Member tensions at mid-station.
    result::AxialMap axial;
    const std::vector<Member> chain = _chain_members(model);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const double m = (stations[k] + stations[k + 1]) / 2.0;
        const double T = sol.tension(m);
        axial.insert_or_assign(chain[k].id(), T);
        rec.segments.push_back({chain[k].id(), T, spec.nodes()[k], spec.nodes()[k + 1]});
    }

    // 7.–8. Total load and its moment about A: w per metre of cable for an
    // integrated catenary, per horizontal metre otherwise; a w of 0 or less
    // is no load, as for the solver.
    const bool integrated = !sol.beam.has_value();
    const double w = spec.w();
    const double w_load = w > 0.0 ? w : 0.0;
    const double w_length = integrated ? sol.length() : span;
    const double total_down = w_load * w_length + loads.force_left(span, true);
    double moment_a = 0.0;
    for (const CablePoint& p : loads.points()) moment_a += p.x * p.P;
    moment_a += loads._integrate(span, [](double xi) { return xi; });
    if (integrated) {
        double first = 0.0;
        for (std::size_t k = 0; k + 1 < sol.samples.size(); ++k) {
            const auto& p = sol.samples[k];
            const auto& q = sol.samples[k + 1];
            first += (q.s - p.s) * (p.x + q.x) / 2.0;
        }
        moment_a += w_load * first;
    } else {
        moment_a += w_load * span * span / 2.0;
    }

    // 9.–10. The record.
    const auto [T_max, T_max_x] = sol.max_tension();
    const auto [low_x, low_y] = sol.lowest();
    rec.kind = spec.kind();
    rec.span = span;
    rec.rise = rise;
    rec.sag = spec.sag();
    rec.sag_x = spec.sag_x();
    rec.w = w;
    rec.H = sol.H;
    rec.V_a = sol.V_a;
    rec.V_b = sol.V_b;
    rec.direct_a = gathered.direct_a;
    rec.direct_b = gathered.direct_b;
    rec.T_a = sol.tension(0.0, "right");
    rec.T_b = sol.tension(span, "left");
    rec.T_max = T_max;
    rec.T_max_x = T_max_x;
    rec.length = sol.length();
    rec.low_x = low_x;
    rec.low_y = low_y;
    rec.beam = sol.beam;
    rec.total_down = total_down;
    rec.moment_a = moment_a;
    rec.sag_found = rise * spec.sag_x() / span - sol.y(spec.sag_x());
    for (const auto& smp : sol.samples) rec.curve.emplace_back(A.x() + smp.x, A.y() + smp.y);
    for (const CableJointRow& r : rec.rows) {
        rec.reshaped = std::max(rec.reshaped, std::abs(r.y - r.drawn_y));
    }
    rec.has_other_loads = !loads.points().empty() || !loads.dists().empty();

    // 11.–12. Reactions and the result.
    result::AnalysisResult out{true};
    out.primary_method = "cable_analysis";
    out.structure_type = "cable";
    out.reactions = {{id_a, "Rx", -sol.H, std::nullopt},
                     {id_a, "Ry", sol.V_a + gathered.direct_a, std::nullopt},
                     {id_b, "Rx", sol.H, std::nullopt},
                     {id_b, "Ry", sol.V_b + gathered.direct_b, std::nullopt}};
    out.axial = std::move(axial);
    out.record = rec.to_value();
    out.load_case_name = model.load_case_name();
    return out;
}

}  // namespace solver::methods::cable
