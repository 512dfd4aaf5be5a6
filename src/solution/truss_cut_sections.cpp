// The method of sections of the dispatch table: the cut, the moment or
// force equation of the kept portion for each cut member (a cut through
// four members solved with the joint the cut passes), then the members left
// over joint by joint.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solution/truss_sections.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace ts = truss_sections;
namespace tr = solver::methods::truss;
using numbers::num;
using numbers::plain;
using numbers::q;
using schema::Equation;
using schema::Section;
using schema::Step;
using ts::force_shown;
using ts::joint_step;
using ts::signed_force;

namespace {

// The largest joint coordinate (m): the scale of positions in the truss.
double extent_of(const builder::Ctx& ctx) {
    double extent = 0.0;
    for (const auto& [id, letter] : ctx.labels.node) {
        const auto& n = ctx.model.node(id);
        extent = std::max({extent, std::abs(n.x()), std::abs(n.y())});
    }
    return extent;
}

// The letter of the joint that stands at `at`, if one does.
std::optional<std::string> joint_at(const builder::Ctx& ctx, const std::pair<double, double>& at) {
    const double tol = 1e-9 * (1.0 + extent_of(ctx));
    for (const auto& [id, letter] : ctx.labels.node) {
        const auto& n = ctx.model.node(id);
        if (std::abs(n.x() - at.first) <= tol && std::abs(n.y() - at.second) <= tol) return letter;
    }
    return std::nullopt;
}

// The moment centre as a reader finds it: the joint that stands there, else
// the point in the model's axes and the display length unit.  A joint that
// is not an end of every member `others` is where their lines meet.
std::string moment_centre(const builder::Ctx& ctx, const std::pair<double, double>& at,
                          const std::vector<int>& others, const std::string& members) {
    if (const auto letter = joint_at(ctx, at)) {
        const bool ends = std::all_of(others.begin(), others.end(), [&](int id) {
            const auto& m = ctx.model.member(id);
            return ctx.labels.n(m.i()) == *letter || ctx.labels.n(m.j()) == *letter;
        });
        return "joint " + *letter + (ends ? ", where members " : ", where the lines of members ") + members +
               " meet,";
    }
    return "the intersection point (" + numbers::qt(at.first, "length") + ", " +
           numbers::qt(at.second, "length") + ") of members " + members;
}

// The moment equation of the kept portion about `at`, counter-clockwise
// positive, in the display units: each reaction and joint load on a kept
// joint as its force times its arm ("-50.00(8.00)"), then the cut member
// as its symbol times its arm, "= 0".  The other cut members pass through
// the centre.  Absent when loads act between joints (their share of the
// kept portion is not a joint force).
// The pull of a cut member on the kept part: from its kept end (x, y)
// toward its other end along (dx, dy), of length L (tension positive).
struct CutPull {
    double x, y, dx, dy, L;
};

CutPull cut_pull(const builder::Ctx& ctx, int member, const std::set<int>& side) {
    const auto& m = ctx.model.member(member);
    const bool i_kept = side.contains(m.i());
    const auto& near = ctx.model.node(i_kept ? m.i() : m.j());
    const auto& far = ctx.model.node(i_kept ? m.j() : m.i());
    const double dx = far.x() - near.x(), dy = far.y() - near.y();
    const double L = std::hypot(dx, dy);
    if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
    return {near.x(), near.y(), dx, dy, L};
}

std::optional<std::string> moment_equation(const builder::Ctx& ctx, const std::set<int>& side,
                                           const tr::SectionEquation& eq,
                                           const std::pair<double, double>& at, double value) {
    if (!ctx.model.member_loads().empty()) return std::nullopt;
    const double tol = 1e-9 * (1.0 + extent_of(ctx));
    // A factor as printed: two decimals when they hold it to 1e-7 of itself
    // (the noise of a unit conversion), else `decimals` (a converted unit),
    // the fewest from three with which the line solved as printed gives the
    // force printed under it.
    const auto factor = [](double v, int decimals) {
        const double two = core::num::round_to(v, 2);
        return num(v, std::abs(v - two) <= 1e-7 * std::max(1.0, std::abs(v)) ? 2 : decimals);
    };
    const auto read = [](const std::string& text) { return numbers::read_back(text).value; };
    // The terms: (force, arm) of each joint force with a moment, counter-
    // clockwise positive as force × arm.
    std::vector<std::pair<double, double>> terms;
    const auto add = [&](double force, double arm) {
        if (std::abs(force) <= 1e-9 || std::abs(arm) <= tol) return;
        terms.emplace_back(force_shown(force), units::to_display(arm, "length"));
    };
    for (int joint : side) {
        const auto& n = ctx.model.node(joint);
        const double dx = n.x() - at.first;
        const double dy = n.y() - at.second;
        for (const auto& r : ctx.result.reactions) {
            if (r.node != joint || r.component == "Mz") continue;
            const double a = core::radians(r.line_deg());
            // Not snapped: at 90° the x part is about 6.1e-17.
            if (r.component != "Ry") add(r.value * std::cos(a), -dy);
            if (r.component != "Rx") add(r.value * std::sin(a), dx);
        }
        for (const auto& ld : ctx.model.nodal_loads()) {
            if (ld.node() != joint) continue;
            add(ld.fx(), -dy);
            add(ld.fy(), dx);
        }
    }
    const CutPull pull = cut_pull(ctx, eq.target, side);
    const double arm =
        units::to_display(((pull.x - at.first) * pull.dy - (pull.y - at.second) * pull.dx) / pull.L, "length");
    const auto target = numbers::read_back(num(force_shown(value)));
    const auto line = [&](int decimals, double* solved) {
        std::string out;
        double sum = 0.0;
        for (const auto& [force, a] : terms) {
            const bool negative = (force < 0.0) != (a < 0.0);
            const std::string f = factor(std::abs(force), decimals);
            const std::string r = factor(std::abs(a), decimals);
            sum += (negative ? -1.0 : 1.0) * read(f) * read(r);
            const std::string body = f + "(" + r + ")";
            out += out.empty() ? (negative ? "-" : "") + body : (negative ? " - " : " + ") + body;
        }
        const std::string r = factor(std::abs(arm), decimals);
        if (solved != nullptr) *solved = read(r) == 0.0 ? 0.0 : -sum / ((arm < 0.0 ? -1.0 : 1.0) * read(r));
        const std::string body = ts::force_symbol(ctx.labels, eq.target) + "(" + r + ")";
        out += out.empty() ? (arm < 0.0 ? "-" : "") + body : (arm < 0.0 ? " - " : " + ") + body;
        return out + " = 0";
    };
    for (int decimals = 3; decimals <= 9; ++decimals) {
        double solved = 0.0;
        std::string text = line(decimals, &solved);
        if (std::abs(solved - target.value) <= target.half_unit * (1.0 + 1e-6)) return text;
    }
    return line(3, nullptr);
}

// The force equation of the kept portion across the cut members parallel to
// each other, in the display units: the sum along `n` (perpendicular to
// them) of each reaction and joint load on a kept joint, then the target's
// share c·F, "= 0".  The forces (two decimals, more where a converted unit
// needs them) and the factor c are written with as many figures as it
// takes for the line, solved as printed, to give the printed force.  Absent
// when loads act between joints.
std::optional<std::string> force_equation(const builder::Ctx& ctx, const std::set<int>& side,
                                          const tr::SectionEquation& eq, const std::pair<double, double>& n,
                                          double value) {
    if (!ctx.model.member_loads().empty()) return std::nullopt;
    std::vector<double> forces;
    const auto add = [&](double force) {
        const double shown = force_shown(force);
        if (std::abs(shown) <= 1e-9) return;
        forces.push_back(shown);
    };
    for (int joint : side) {
        for (const auto& r : ctx.result.reactions) {
            if (r.node != joint || r.component == "Mz") continue;
            const double a = core::radians(r.line_deg());
            add(r.value * (std::cos(a) * n.first + std::sin(a) * n.second));
        }
        for (const auto& ld : ctx.model.nodal_loads()) {
            if (ld.node() == joint) add(ld.fx() * n.first + ld.fy() * n.second);
        }
    }
    const CutPull pull = cut_pull(ctx, eq.target, side);
    const double c = (pull.dx * n.first + pull.dy * n.second) / pull.L;
    if (std::abs(c) <= 1e-12) return std::nullopt;
    const auto target = numbers::read_back(num(force_shown(value)));
    // A force as printed: two decimals when they hold it to 1e-7 of itself
    // (the noise of a unit conversion), else `decimals`.
    const auto force_text = [](double v, int decimals) {
        const double two = core::num::round_to(v, 2);
        return num(v, std::abs(v - two) <= 1e-7 * std::max(1.0, std::abs(v)) ? 2 : decimals);
    };
    const auto line = [&](int decimals, int digits) {
        std::string out;
        for (const double f : forces) {
            const std::string body = force_text(std::abs(f), decimals);
            out += out.empty() ? (f < 0.0 ? "-" : "") + body : (f < 0.0 ? " - " : " + ") + body;
        }
        const std::string body = num(std::abs(c), digits) + ts::force_symbol(ctx.labels, eq.target);
        out += out.empty() ? (c < 0.0 ? "-" : "") + body : (c < 0.0 ? " - " : " + ") + body;
        return out + " = 0";
    };
    for (int decimals = 2; decimals <= 6; ++decimals) {
        double printed_sum = 0.0;
        for (const double f : forces) {
            printed_sum += (f < 0.0 ? -1.0 : 1.0) * numbers::read_back(force_text(std::abs(f), decimals)).value;
        }
        for (int digits = 3; digits < 9; ++digits) {
            const double cp = numbers::read_back(num(std::abs(c), digits)).value;
            if (cp != 0.0 && std::abs(-printed_sum / ((c < 0.0 ? -1.0 : 1.0) * cp) - target.value) <=
                                 target.half_unit * (1.0 + 1e-6))
                return line(decimals, digits);
        }
    }
    return line(2, 9);
}

// ---------------------------------------------------------------------------
// A cut through four members (a K panel)
//
// The kept portion gives three equations for four forces; the cut joint
// gives the fourth: its members outside the cut lie on one line, so its
// forces summed across that line hold cut members only.  The equations are
// written in the display system and solved as a reader would: one unknown
// at a time where an equation has one, two together where two equations
// share the same two, then on.

namespace eqs = solution::equations;

// The name of a moment centre: the joint that stands there, else "O".
std::string centre_name(const builder::Ctx& ctx, const std::pair<double, double>& at) {
    return joint_at(ctx, at).value_or("O");
}

struct KPanel {
    std::vector<eqs::LinEq> pool;  // joint equation first, then the portion's
    std::vector<std::string> where;  // of a moment centre, parallel to `pool`
    eqs::KeySymbols symbols;
    std::vector<std::string> keys;                 // the cut forces, cut order
    core::OrderedMap<std::string, int> member_of;  // key → member id
    std::string joint;                             // the cut joint's letter
    std::vector<std::string> beside;               // its members on one line
};

std::string bar_key(int member) { return "F@" + core::num::integer(member); }

KPanel k_panel(const builder::Ctx& ctx, const tr::SectionsRecord& rec, const std::set<int>& side) {
    const auto& model = ctx.model;
    const tr::CutJoint& cj = *rec.joint;
    // Loads between joints reach the joints as the truss methods carry them.
    model::structure::ModelPtr condensed;
    if (solver::truss_member_loads::has_member_loads(model)) {
        condensed = solver::truss_member_loads::condense(model).first;
    }
    const auto& loaded = condensed ? *condensed : model;

    KPanel out;
    std::vector<eqs::Unknown> unknowns;
    const std::set<int> cut_ids(rec.cut.begin(), rec.cut.end());
    for (const int id : rec.cut) {
        const std::string key = bar_key(id);
        if (out.symbols.contains(key)) continue;
        const auto& m = model.member(id);
        const int near = side.contains(m.i()) ? m.i() : m.j();
        const auto& a = model.node(near);
        const auto& b = model.node(near == m.i() ? m.j() : m.i());
        const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
        unknowns.push_back(eqs::Unknown{key, ts::force_symbol(ctx.labels, id), near, "N", a.x(), a.y(),
                                        (b.x() - a.x()) / L, (b.y() - a.y()) / L});
        out.keys.push_back(key);
        out.symbols.insert_or_assign(key, ts::force_symbol(ctx.labels, id));
        out.member_of.insert_or_assign(key, id);
    }
    // The known forces of a set of joints: reactions and joint loads.
    const auto known_at = [&](const std::set<int>& joints) {
        std::vector<eqs::Force> forces;
        for (const auto& r : ctx.result.reactions) {
            if (!joints.contains(r.node) || r.component == "Mz") continue;
            const double a = core::radians(r.line_deg());
            const auto& n = model.node(r.node);
            const double fx = r.component == "Ry" ? 0.0 : r.value * std::cos(a);
            const double fy = r.component == "Rx" ? 0.0 : r.value * std::sin(a);
            forces.push_back(eqs::Force{"reaction:" + core::num::integer(r.node) + r.component,
                                        ctx.labels.reaction(r.node, r.component, r.direction_deg()),
                                        n.x(), n.y(), fx, fy, 0.0});
        }
        for (const auto& ld : loaded.nodal_loads()) {
            if (!joints.contains(ld.node())) continue;
            const auto& n = model.node(ld.node());
            forces.push_back(eqs::Force{"load:n" + core::num::integer(ld.id()), "P", n.x(), n.y(),
                                        ld.fx(), ld.fy(), 0.0});
        }
        return eqs::in_display(std::move(forces));
    };
    const std::vector<eqs::Unknown> shown = eqs::in_display(unknowns);

    // The joint: its cut members, with their directions from it, summed
    // along the record's direction (turned onto x when it is not an axis).
    {
        const auto& here = model.node(cj.joint);
        const auto [nx, ny] = cj.direction;
        std::vector<eqs::Unknown> at_joint;
        for (const auto& m : model.members_at(cj.joint)) {
            if (!cut_ids.contains(m.id())) {
                out.beside.push_back(ctx.labels.m(m.id()));
                continue;
            }
            const auto& far = model.node(m.i() == cj.joint ? m.j() : m.i());
            const double L = std::hypot(far.x() - here.x(), far.y() - here.y());
            const double dx = (far.x() - here.x()) / L;
            const double dy = (far.y() - here.y()) / L;
            at_joint.push_back(eqs::Unknown{bar_key(m.id()), ts::force_symbol(ctx.labels, m.id()), cj.joint,
                                            "N", here.x(), here.y(), dx * nx + dy * ny,
                                            -dx * ny + dy * nx});
        }
        std::vector<eqs::Force> forces = known_at({cj.joint});
        for (eqs::Force& f : forces) {
            const double fx = f.fx * nx + f.fy * ny;
            f.fy = -f.fx * ny + f.fy * nx;
            f.fx = fx;
        }
        // Turned so that the direction is x: the sum along x' is the sum
        // along the direction.
        eqs::LinEq eq = eqs::force_eq("Fx", eqs::in_display(at_joint), forces, "joint");
        if (std::abs(nx) <= 1e-12) {
            eq.kind = "Fy";
            eq.governing = "\\sum F_y = 0";
        } else if (std::abs(ny) > 1e-12) {
            eq.governing = "\\sum F_{\\perp} = 0";
        }
        out.joint = ctx.labels.n(cj.joint);
        eq.about = out.joint;
        eq.governing += "\\quad \\mathrm{(joint\\ " + out.joint + ")}";
        out.pool.push_back(std::move(eq));
        out.where.emplace_back();
    }

    // The kept portion: its two force sums, then moments about each point
    // where the lines of two cut members meet.
    const std::vector<eqs::Force> kept = known_at(side);
    for (const char* axis : {"Fx", "Fy"}) {
        eqs::LinEq eq = eqs::force_eq(axis, shown, kept, "portion");
        eq.governing += "\\quad \\mathrm{(kept\\ portion)}";
        out.pool.push_back(std::move(eq));
        out.where.emplace_back();
    }
    std::vector<std::pair<double, double>> centres;
    const double tol = 1e-9 * (1.0 + extent_of(ctx));
    std::vector<int> members;
    for (const auto& [key, id] : out.member_of) members.push_back(id);
    for (std::size_t a = 0; a < members.size(); ++a) {
        for (std::size_t b = a + 1; b < members.size(); ++b) {
            const auto at = tr::_intersection(model, members[a], members[b]);
            if (!at) continue;
            const bool seen = std::any_of(centres.begin(), centres.end(), [&](const auto& c) {
                return std::abs(c.first - at->first) <= tol && std::abs(c.second - at->second) <= tol;
            });
            if (seen) continue;
            centres.push_back(*at);
            eqs::LinEq eq = eqs::moment_eq(
                {units::to_display(at->first, "length"), units::to_display(at->second, "length")},
                centre_name(ctx, *at), shown, kept, "portion");
            out.pool.push_back(std::move(eq));
            // Every cut member whose line passes through the centre.
            std::vector<std::string> through;
            for (const int id : members) {
                const auto& m = model.member(id);
                const auto& a = model.node(m.i());
                const auto& b = model.node(m.j());
                const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
                const double off = ((at->first - a.x()) * (b.y() - a.y()) -
                                    (at->second - a.y()) * (b.x() - a.x())) / L;
                if (std::abs(off) <= tol) through.push_back(ctx.labels.m(id));
            }
            const std::string lines = "where the lines of " + ts::join(through, " and ") + " meet";
            const auto letter = joint_at(ctx, *at);
            out.where.push_back(letter ? "joint " + *letter + " (" + lines + ")"
                                       : "the point O (" + numbers::qt(at->first, "length") + ", " +
                                             numbers::qt(at->second, "length") + "), " + lines + ",");
        }
    }
    return out;
}

// The open unknowns of an equation.
std::vector<std::string> open_of(const eqs::LinEq& eq, const eqs::KeyValues& known) {
    std::vector<std::string> out;
    for (const auto& [key, c] : eq.coefs) {
        if (!known.contains(key) && std::abs(c) > 1e-12) out.push_back(key);
    }
    return out;
}

// What an equation sums, in words.
std::string sums(const eqs::LinEq& eq, const KPanel& k) {
    const auto at = std::find_if(k.pool.begin(), k.pool.end(),
                                 [&](const eqs::LinEq& e) { return &e == &eq; });
    if (eq.kind == "M" && at != k.pool.end() && !k.where[static_cast<std::size_t>(at - k.pool.begin())].empty()) {
        return "the moments about " + k.where[static_cast<std::size_t>(at - k.pool.begin())] +
               " of the forces on the kept portion";
    }
    if (eq.body == "joint") {
        return "the forces on joint " + k.joint + " across the line of " +
               (k.beside.size() == 1 ? "its member " : "its members ") + ts::join(k.beside, " and ") +
               " (which drop out)";
    }
    if (eq.kind == "M") return "the moments about " + eq.about + " of the forces on the kept portion";
    return std::string("the ") + (eq.kind == "Fx" ? "horizontal" : "vertical") +
           " forces on the kept portion";
}

std::string mark_of(double v) { return v > 1e-9 ? "(T)" : v < -1e-9 ? "(C)" : ""; }

// The steps of a four-member cut, after "Pass a section".
std::vector<Step> k_panel_steps(builder::Ctx& ctx, const tr::SectionsRecord& rec,
                                const std::set<int>& side) {
    const KPanel k = k_panel(ctx, rec, side);
    const std::string force_unit = numbers::unit("force");
    eqs::KeyValues known;
    std::vector<bool> used(k.pool.size(), false);
    std::vector<Step> steps;

    const auto checked = [&](const std::string& key, double shown_value) {
        const int member = k.member_of.at(key);
        const double ref = force_shown(rec.values.at(member));
        if (!(std::abs(shown_value - ref) <= 1e-6 * (1.0 + std::abs(ref)))) {
            throw core::AnalysisError("The section equations disagree with the analysis for " +
                                      scenes::plain_sym(ts::force_symbol(ctx.labels, member)) + ".");
        }
        known.insert_or_assign(key, shown_value);
    };
    const auto name_of = [&](const std::string& key) { return ctx.labels.m(k.member_of.at(key)); };

    while (known.size() < k.keys.size()) {
        // One unknown: moments first, then the force sums, in pool order.
        std::optional<std::size_t> single;
        for (const char* kind : {"M", "Fy", "Fx"}) {
            for (std::size_t e = 0; e < k.pool.size() && !single; ++e) {
                if (!used[e] && k.pool[e].kind == kind && open_of(k.pool[e], known).size() == 1)
                    single = e;
            }
            if (single) break;
        }
        if (single) {
            const eqs::LinEq& eq = k.pool[*single];
            const std::string key = open_of(eq, known).front();
            eqs::Presented pr = eqs::present(eq, key, known, k.symbols, force_unit, ctx.n());
            Step st;
            st.title = "Force in member " + name_of(key);
            std::string others;
            for (const auto& [other, c] : eq.coefs) {
                if (other != key && known.contains(other)) {
                    others += (others.empty() ? "" : ", ") + scenes::plain_sym(k.symbols.at(other));
                }
            }
            st.explanation = "Summing " + sums(eq, k) + " leaves " +
                             scenes::plain_sym(k.symbols.at(key)) + " as the only unknown" +
                             (others.empty() ? "" : " (" + others + " now known)") + ".";
            if (eq.kind == "M") st.explanation += " Counter-clockwise moments are taken as positive.";
            st.equations = std::move(pr.lines);
            const double v = pr.value;
            checked(key, v);
            st.answer = ts::force_symbol(ctx.labels, k.member_of.at(key)) + " = " +
                        q(std::abs(units::from_display(v, "force")), "force") + "\\ " + mark_of(v);
            used[*single] = true;
            steps.push_back(std::move(st));
            continue;
        }
        // Two equations that hold the same two unknowns, solved together.
        std::optional<std::pair<std::size_t, std::size_t>> pair;
        for (std::size_t a = 0; a < k.pool.size() && !pair; ++a) {
            if (used[a]) continue;
            const auto oa = open_of(k.pool[a], known);
            if (oa.empty() || oa.size() > 2) continue;
            for (std::size_t b = a + 1; b < k.pool.size() && !pair; ++b) {
                if (used[b]) continue;
                const auto ob = open_of(k.pool[b], known);
                std::set<std::string> both(oa.begin(), oa.end());
                both.insert(ob.begin(), ob.end());
                if (ob.empty() || both.size() != 2) continue;
                const std::vector<std::string> two(both.begin(), both.end());
                const double a11 = k.pool[a].coefs.get(two[0], 0.0), a12 = k.pool[a].coefs.get(two[1], 0.0);
                const double a21 = k.pool[b].coefs.get(two[0], 0.0), a22 = k.pool[b].coefs.get(two[1], 0.0);
                const double scale = std::max({std::abs(a11), std::abs(a12), std::abs(a21), std::abs(a22)});
                if (std::abs(a11 * a22 - a12 * a21) > 1e-9 * scale * scale) pair = {a, b};
            }
        }
        if (!pair) break;
        const std::array<std::size_t, 2> rows{pair->first, pair->second};
        // The unknowns in cut order.
        std::vector<std::string> two;
        for (const std::string& key : k.keys) {
            for (const std::size_t r : rows) {
                const auto o = open_of(k.pool[r], known);
                if (std::find(o.begin(), o.end(), key) != o.end() &&
                    std::find(two.begin(), two.end(), key) == two.end())
                    two.push_back(key);
            }
        }
        std::vector<std::vector<double>> A;
        std::vector<double> b;
        for (const std::size_t r : rows) {
            const eqs::LinEq& eq = k.pool[r];
            double rest = eq.constant();
            for (const auto& [key, c] : eq.coefs) {
                if (known.contains(key)) rest += c * known.at(key);
            }
            A.push_back({eq.coefs.get(two[0], 0.0), eq.coefs.get(two[1], 0.0)});
            b.push_back(-rest);
        }
        const auto x = core::linalg::solve_2x2(A[0][0], A[0][1], A[1][0], A[1][1], b[0], b[1]);
        const std::vector<double> half{numbers::half_unit(x[0]), numbers::half_unit(x[1])};
        const std::vector<double> printed{numbers::read_back(num(x[0])).value, numbers::read_back(num(x[1])).value};
        const int digits = numbers::system_digits(A, b, printed, half);
        Step st;
        st.title = "Forces in members " + name_of(two[0]) + " and " + name_of(two[1]);
        st.explanation = "Only " + scenes::plain_sym(k.symbols.at(two[0])) + " and " +
                         scenes::plain_sym(k.symbols.at(two[1])) + " are unknown in " +
                         sums(k.pool[rows[0]], k) + " and in " + sums(k.pool[rows[1]], k) +
                         ", so these two equations are solved together.";
        for (std::size_t r = 0; r < 2; ++r) {
            const eqs::LinEq& eq = k.pool[rows[r]];
            st.equations.push_back(Equation{eq.governing, ctx.n(), "governing"});
            std::string line;
            for (std::size_t c = 0; c < 2; ++c) {
                if (std::abs(A[r][c]) <= 1e-12) continue;
                line += numbers::coef_term(A[r][c], k.symbols.at(two[c]), line.empty(), 3, digits);
            }
            if (std::abs(b[r]) > 1e-12) {
                line += (-b[r] < 0.0 ? " - " : " + ") + numbers::coef(std::abs(b[r]), 2, digits);
            }
            st.equations.push_back(Equation{line + " = 0", std::nullopt, "substituted"});
        }
        std::vector<std::string> answers;
        for (std::size_t c = 0; c < 2; ++c) {
            checked(two[c], x[c]);
            const double v = x[c];
            st.equations.push_back(Equation{k.symbols.at(two[c]) + " = " + num(v) + "\\ " + force_unit,
                                            std::nullopt, "result"});
            answers.push_back(ts::force_symbol(ctx.labels, k.member_of.at(two[c])) + " = " +
                              q(std::abs(units::from_display(v, "force")), "force") + "\\ " + mark_of(v));
        }
        st.answer = answers[0] + ",\\quad " + answers[1];
        used[rows[0]] = used[rows[1]] = true;
        steps.push_back(std::move(st));
    }
    if (known.size() < k.keys.size()) {
        // Whatever is left, solved at once.
        std::vector<std::string> open;
        for (const std::string& key : k.keys) {
            if (!known.contains(key)) open.push_back(key);
        }
        std::vector<eqs::LinEq> rest;
        for (std::size_t e = 0; e < k.pool.size(); ++e) {
            if (!used[e]) rest.push_back(k.pool[e]);
        }
        const eqs::Simultaneous sim = eqs::solve_simultaneous(rest, open, known);
        Step st;
        st.title = "Remaining cut members";
        st.explanation = "No equation left holds one or two of these forces alone, so they are "
                         "solved together.";
        for (const eqs::LinEq& eq : sim.chosen) {
            st.equations.push_back(Equation{eqs::expr(eq, known, k.symbols), ctx.n(), "substituted"});
        }
        for (const std::string& key : open) {
            const double v = sim.solution.at(key);
            checked(key, v);
            st.equations.push_back(
                Equation{k.symbols.at(key) + " = " + num(v) + "\\ " + force_unit, std::nullopt, "result"});
        }
        steps.push_back(std::move(st));
    }
    return steps;
}

}  // namespace

namespace {

// Why the portion with joints `kept` is the one kept, the forces on it and
// on the other part counted by name: the reactions are known, so either
// part gives the same member forces.
std::string kept_reason(const std::vector<std::string>& kept, const std::vector<std::string>& on_kept,
                        const std::vector<std::string>& on_rest) {
    const auto count = [](const std::vector<std::string>& names) {
        const std::string n = core::num::integer(static_cast<std::int64_t>(names.size()));
        if (names.empty()) return std::string("no force");
        return (names.size() == 1 ? "1 force (" : n + " forces (") + ts::join(names, ", ") + ")";
    };
    const std::string portion = "The portion containing joints " + ts::join(kept, ", ");
    if (on_kept.size() < on_rest.size())
        return portion + " is kept because it carries fewer forces: " + count(on_kept) + " against " + count(on_rest) +
               " on the other part.";
    const std::string either = "Since the reactions are known, either part gives the same member forces. ";
    if (on_kept.empty() && on_rest.empty()) return portion + " is kept.";
    if (on_kept.size() == on_rest.size())
        return either + "Both carry " + core::num::integer(static_cast<std::int64_t>(on_kept.size())) +
               " forces; the portion containing joints " + ts::join(kept, ", ") + " is kept, with " +
               ts::join(on_kept, ", ") + ".";
    return either + portion + " is kept; it carries " + count(on_kept) + ", the other part " + count(on_rest) + ".";
}

}  // namespace

std::vector<Section> truss_cut_sections(builder::Ctx& ctx, int start) {
    const tr::SectionsRecord rec = tr::SectionsRecord::from_value(ctx.result.record);
    const labels::Labels& labels = ctx.labels;

    std::vector<Section> secs = schema::moved_list(builder::reactions_by_equilibrium(ctx, start));

    const std::set<int> side(rec.side.begin(), rec.side.end());
    const std::vector<std::string> cut_list = ts::member_names(rec.cut, labels);
    const std::vector<std::string> kept_list = ts::kept_joint_names(rec.side, labels);
    const std::string cut_names = ts::join(cut_list, ", ");
    const std::set<int> cut_ids(rec.cut.begin(), rec.cut.end());

    std::map<int, std::string> styles;
    for (const auto& m : ctx.model.members()) {
        if (cut_ids.contains(m.id())) {
            styles[m.id()] = scene_keys::STYLE_CUT;
        } else if (side.contains(m.i()) && side.contains(m.j())) {
            styles[m.id()] = scene_keys::STYLE_NORMAL;
        } else {
            styles[m.id()] = scene_keys::STYLE_FADED;
        }
    }
    core::Value::List cut_value;
    for (const std::string& name : cut_list) cut_value.emplace_back(name);
    core::Value::List side_value;
    for (const std::string& letter : kept_list) side_value.emplace_back(letter);
    core::Value::Map cut_record;
    cut_record.insert_or_assign(scene_keys::MEMBERS, core::Value(std::move(cut_value)));
    cut_record.insert_or_assign(scene_keys::SIDE, core::Value(std::move(side_value)));
    scenes::SceneOptions opts;
    opts.reactions = ctx.result.reactions;
    // (With the panels' lengths and the depth: the moment equations take
    // their arms along them.)
    opts.styles = std::move(styles);
    opts.extra.insert_or_assign(scene_keys::TRUSS_CUT, core::Value(std::move(cut_record)));
    // The figure shows the whole truss, the part the equations leave out
    // faint beyond the section line: its loads with their values (data of
    // the problem), its reactions by name only, so that the values drawn
    // in full are the kept portion's.  The forces on each part, by name, as
    // the figure draws them: each load and each reaction that is not zero.
    std::vector<std::string> kept_forces, rest_forces;
    {
        std::set<std::string> kept(kept_list.begin(), kept_list.end());
        const auto on_kept = [&](const core::Value& entry) {
            if (const core::Value* node = entry.find(scene_keys::NODE)) return kept.contains(node->as_text());
            const core::Value* i = entry.find(scene_keys::I);
            const core::Value* j = entry.find(scene_keys::J);
            return i != nullptr && j != nullptr && kept.contains(i->as_text()) && kept.contains(j->as_text());
        };
        core::Value::List loads, reactions;
        const core::Value all_loads = scenes::loads_scene(ctx.model, labels, ctx.lbl);
        const core::Value all_reactions = scenes::reactions_scene(ctx.model, labels, ctx.result.reactions);
        const auto name_of = [](const core::Value& e) {
            const core::Value* label = e.find(scene_keys::LABEL);
            const std::string text = label != nullptr && label->is_text() ? label->as_text() : std::string("?");
            return text.substr(0, text.find(" = "));
        };
        for (const core::Value& e : all_loads.as_list()) {
            (on_kept(e) ? kept_forces : rest_forces).push_back(name_of(e));
            loads.push_back(e);
        }
        // The loads by their numbers (P2 before P10), then the reactions.
        for (std::vector<std::string>* names : {&kept_forces, &rest_forces})
            std::stable_sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
                return std::pair(a.size(), std::string_view(a)) < std::pair(b.size(), std::string_view(b));
            });
        for (const core::Value& e : all_reactions.as_list()) {
            const core::Value* value = e.find(scene_keys::VALUE);
            const core::Value* label = e.find(scene_keys::LABEL);
            // A zero draws no arrow, nor one that the text states as 0.
            if (value != nullptr && value->is_number() && value->as_number() != 0.0 && label != nullptr &&
                label->is_text() && label->as_text().find(" = 0 ") == std::string::npos)
                (on_kept(e) ? kept_forces : rest_forces).push_back(name_of(e));
            core::Value entry = e;
            if (!on_kept(e))
                if (const core::Value* label = e.find(scene_keys::LABEL); label != nullptr && label->is_text())
                    if (const auto eq = label->as_text().find(" = "); eq != std::string::npos)
                        entry.as_map().insert_or_assign(scene_keys::LABEL, core::Value(label->as_text().substr(0, eq)));
            reactions.push_back(std::move(entry));
        }
        opts.extra.insert_or_assign(scene_keys::LOADS, core::Value(std::move(loads)));
        opts.extra.insert_or_assign(scene_keys::REACTIONS, core::Value(std::move(reactions)));
    }

    // The two parts, each by its joints.
    std::vector<int> rest_ids;
    for (const int id : ctx.model.used_node_ids()) {
        if (!side.contains(id)) rest_ids.push_back(id);
    }
    const std::vector<std::string> rest_list = ts::kept_joint_names(rest_ids, labels);

    Section section{"sections", step_heading(start + 1, "Method of Sections"), {}};
    Step pass;
    pass.title = "Pass a section";
    pass.explanation = "An imaginary cut passes through members " + cut_names +
                       ", dividing the truss into two parts: one with joints " +
                       ts::join(kept_list, ", ") + ", the other with joints " +
                       ts::join(rest_list, ", ") + ". " + kept_reason(kept_list, kept_forces, rest_forces) +
                       " The cut member forces are assumed to be tension.";
    if (rec.joint) {
        std::vector<std::string> beside;
        for (const auto& m : ctx.model.members_at(rec.joint->joint)) {
            if (!cut_ids.contains(m.id())) beside.push_back(labels.m(m.id()));
        }
        pass.explanation +=
            " The cut crosses four members while the kept portion gives three equations; joint " +
            labels.n(rec.joint->joint) + " gives the fourth: " +
            (beside.empty() ? std::string("it holds cut members only")
                            : std::string("its other ") + (beside.size() == 1 ? "member " : "members ") +
                                  ts::join(beside, " and ") + (beside.size() == 1 ? " lies" : " lie") +
                                  " on one line, so its forces across that line hold cut members "
                                  "only") +
            ".";
    }
    pass.figure =
        ctx.fig("truss_cut", ctx.scene(opts),
                "Section through members " + cut_names + "; the kept portion is drawn in full.");
    if (const core::Value* drawn = pass.figure->scene.find(scene_keys::REACTIONS))
        if (const std::string text = scenes::reactions_drawn_text(*drawn); !text.empty())
            pass.explanation += " " + text;
    section.steps.push_back(std::move(pass));

    if (rec.joint) {
        for (Step& st : k_panel_steps(ctx, rec, side)) section.steps.push_back(std::move(st));
    }
    for (const tr::SectionEquation& eq : rec.equations) {
        if (rec.joint) break;
        const std::string target = labels.m(eq.target);
        const double v = rec.values.at(eq.target);
        Step st;
        st.title = "Force in member " + target;
        std::string governing;
        std::optional<std::string> substituted;
        if (eq.about) {
            st.explanation =
                "Taking moments about " +
                moment_centre(ctx, *eq.about, eq.others, ts::join(ts::member_names(eq.others, labels), " and ")) +
                " eliminates their forces, so F" + target +
                " is found directly. Counter-clockwise moments are taken as positive.";
            governing = "\\sum M_{" + joint_at(ctx, *eq.about).value_or("O") + "} = 0";
            substituted = moment_equation(ctx, side, eq, *eq.about, v);
        } else {
            // The direction across the parallel members: vertical for
            // horizontal chords, horizontal for vertical ones.
            std::optional<std::pair<double, double>> across;
            for (const int id : rec.cut) {
                if (id == eq.target) continue;
                const auto g = ctx.model.geometry(ctx.model.member(id));
                across = std::pair{-g.s, g.c};
                if (across->second < -1e-12 || (std::abs(across->second) <= 1e-12 && across->first < 0.0))
                    across = std::pair{g.s, -g.c};
                break;
            }
            const bool vertical = across && std::abs(across->first) <= 1e-12;
            const bool horizontal = across && std::abs(across->second) <= 1e-12;
            st.explanation = std::string("The other cut members are parallel, so forces perpendicular to them") +
                             (vertical ? ", here the vertical forces (upward positive)," :
                              horizontal ? ", here the horizontal forces (to the right positive)," : "") +
                             " are summed.";
            governing = vertical ? "\\sum F_y = 0" : horizontal ? "\\sum F_x = 0" : "\\sum F_{\\perp} = 0";
            if (across) substituted = force_equation(ctx, side, eq, *across, v);
        }
        const std::string mark = v > 1e-9 ? "(T)" : v < -1e-9 ? "(C)" : "";
        st.equations.push_back(Equation{governing, ctx.n(), "governing"});
        if (substituted) st.equations.push_back(Equation{*substituted, std::nullopt, "substituted"});
        st.equations.push_back(
            Equation{ts::force_symbol(labels, eq.target) + " = " + signed_force(v), std::nullopt, "result"});
        st.answer = ts::force_symbol(labels, eq.target) + " = " + q(std::abs(v), "force") + "\\ " + mark;
        section.steps.push_back(std::move(st));
    }
    secs.push_back(std::move(section));

    // The members the section does not cross, joint by joint from the cut
    // forces found above: each joint taken has one or two unknown forces.
    bool any_rest = false;
    for (const auto& m : ctx.model.members()) any_rest = any_rest || !cut_ids.contains(m.id());
    if (any_rest) {
        model::structure::ModelPtr condensed;
        if (solver::truss_member_loads::has_member_loads(ctx.model))
            condensed = solver::truss_member_loads::condense(ctx.model).first;
        const auto& loaded = condensed ? *condensed : ctx.model;
        auto [sequence, found] = tr::joint_sequence(loaded, ctx.result.reactions, rec.values);
        // A joint's force as the statics of the whole truss gives it, where
        // the two agree but for rounding, so that the page prints one value
        // for a member wherever it names it (a value on a rounding tie could
        // print either way).  A member with a load along it keeps the
        // joint's value: the statics report the tension at its end i.
        for (tr::JointEntry& e : sequence)
            for (auto& [member, force] : e.solution)
                if (const auto it = ctx.result.axial.find(member);
                    it != ctx.result.axial.end() && std::abs(it->second - force) <= 1e-9 * (1.0 + std::abs(force)))
                    force = it->second;
        Section remaining{"remaining", step_heading(start + 2, "Remaining Members"), {}};
        Step intro;
        intro.title = "Remaining member forces";
        intro.explanation =
            "The forces in the members not crossed by the section follow from joint equilibrium, "
            "joint by joint: each joint taken has at most two unknown forces, the cut member forces "
            "found above and the forces found at the joints before it being known.";
        intro.modes = schema::DETAIL_MODES;
        remaining.steps.push_back(std::move(intro));
        const bool figures = ctx.mode != "compact";
        core::OrderedMap<int, double> known = rec.values;
        for (const tr::JointEntry& e : sequence) {
            Step st = joint_step(ctx, e, known, figures);
            st.modes = schema::DETAIL_MODES;
            remaining.steps.push_back(std::move(st));
        }
        // What no joint gives by itself: the joints left, solved together.
        std::vector<int> together;
        for (const auto& m : ctx.model.members()) {
            if (!found.contains(m.id())) together.push_back(m.id());
        }
        if (!together.empty()) {
            Step st;
            st.title = "Members solved together";
            st.explanation = "No joint left has only two unknown forces, so the equations of the joints left "
                             "are solved together as one system for " +
                             ts::join(ts::member_names(together, labels), ", ") + ".";
            for (int member : together) {
                st.equations.push_back(Equation{ts::force_symbol(labels, member) + " = " +
                                                    signed_force(ctx.result.axial.at(member)),
                                                std::nullopt, "result"});
            }
            st.modes = schema::DETAIL_MODES;
            remaining.steps.push_back(std::move(st));
        }
        secs.push_back(std::move(remaining));
    }
    return secs;
}

}  // namespace solution::method_sections
