// The support reactions by equilibrium: the equations of the whole structure and of the portions beside its internal hinges, solved one at a time, and the summary of the reactions.
#include "solution/builder.hpp"
#include "solution/builder_internal.hpp"
#include "core/text.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <exception>
#include <utility>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "engine/method_catalog.hpp"
#include "solution/cable_sections.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/method_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/post_sections.hpp"
#include "solution/scenes.hpp"
#include "solution/verification.hpp"
#include "solver/loads.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"
#include "utils/applog.hpp"

namespace solution::builder {

using equations::LinEq;
using equations::Unknown;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using numbers::num;
using numbers::plain;
using numbers::qt;

using namespace internal;

// ---------------------------------------------------------------------------
// Hinge-side equations

namespace {

// The joints of a structure whose removal parts what is left (its cut
// joints), by position in `nodes`, and whether the structure is one piece:
// one depth-first walk, each joint's lowest reach along its subtree's
// members.  `members_at(k)` gives the far ends of the members at joint k
// (by position), one entry a member.
struct CutJoints {
    std::vector<char> cut;
    bool connected = true;
};

template <typename FarEnds>
CutJoints cut_joints(std::size_t n, const FarEnds& members_at) {
    CutJoints out;
    out.cut.assign(n, 0);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> order(n, none);
    std::vector<std::size_t> low(n, 0);
    struct Frame {
        std::size_t joint;
        std::size_t parent_edge;  // place of the member walked in by, in the parent's list
        std::size_t next = 0;     // next place in the joint's own list
        std::size_t children = 0;
    };
    std::size_t count = 0;
    std::size_t pieces = 0;
    std::vector<Frame> stack;
    for (std::size_t root = 0; root < n; ++root) {
        if (order[root] != none) continue;
        ++pieces;
        order[root] = low[root] = count++;
        stack.push_back({root, none});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const auto& ends = members_at(f.joint);
            if (f.next < ends.size()) {
                const std::size_t place = f.next++;
                const std::size_t to = ends[place].first;
                const std::size_t edge = ends[place].second;
                if (edge == f.parent_edge) continue;  // the member walked in by
                if (order[to] == none) {
                    ++f.children;
                    order[to] = low[to] = count++;
                    stack.push_back({to, edge});
                } else {
                    low[f.joint] = std::min(low[f.joint], order[to]);
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (stack.empty()) {
                if (done.children > 1) out.cut[done.joint] = 1;
                continue;
            }
            Frame& parent = stack.back();
            low[parent.joint] = std::min(low[parent.joint], low[done.joint]);
            if (stack.size() > 1 && low[done.joint] >= order[parent.joint]) out.cut[parent.joint] = 1;
        }
    }
    out.connected = pieces <= 1;
    return out;
}

}  // namespace

namespace {

// A portion as its moment sum names it, by its joints with the hinge, in
// the joints' order: "ABC" for the part A–B–C, "A\ldots F" for one of more
// than three joints (from the first to the last), never its members' names
// run together.
std::string portion_name(const Ctx& ctx, const std::set<int>& nodes, int hinge) {
    std::vector<std::string> letters;
    for (const int id : ctx.model.used_node_ids()) {
        if (id == hinge || nodes.contains(id)) letters.push_back(ctx.labels.n(id));
    }
    if (letters.size() > 3) return letters.front() + "\\ldots " + letters.back();
    return join(letters, "");
}

}  // namespace

std::vector<LinEq> hinge_side_equations(const Ctx& ctx, const std::vector<Unknown>& unknowns) {
    const StructuralModel& model = ctx.model;
    const std::size_t member_count = model.members().size();
    std::vector<LinEq> out;

    // Every member of a truss is a bar, whatever role it was drawn with.
    const bool truss = ctx.truss();
    // The walk's marks: members by their place in the model, joints by a
    // place of their own.
    const Member* const first_member = model.members().data();
    const auto position_of = [first_member](const Member* m) {
        return static_cast<std::size_t>(m - first_member);
    };
    std::unordered_map<int, std::size_t> node_pos;
    node_pos.reserve(2 * member_count);
    for (const Member& m : model.members())
        for (const int end : {m.i(), m.j()}) node_pos.try_emplace(end, node_pos.size());
    // The members at each joint, in member order, found once for every
    // joint's walk: joint k's run from first_at[k] to first_at[k + 1].
    std::vector<std::size_t> first_at(node_pos.size() + 1, 0);
    for (const Member& m : model.members()) {
        ++first_at[node_pos.at(m.i()) + 1];
        if (m.j() != m.i()) ++first_at[node_pos.at(m.j()) + 1];
    }
    for (std::size_t k = 1; k < first_at.size(); ++k) first_at[k] += first_at[k - 1];
    std::vector<const Member*> at_joint(first_at.back());
    {
        std::vector<std::size_t> next(first_at.begin(), first_at.end() - 1);
        for (const Member& m : model.members()) {
            at_joint[next[node_pos.at(m.i())]++] = &m;
            if (m.j() != m.i()) at_joint[next[node_pos.at(m.j())]++] = &m;
        }
    }
    const auto members_at = [&](int node) -> std::span<const Member* const> {
        const auto it = node_pos.find(node);
        if (it == node_pos.end()) return {};
        return std::span<const Member* const>(at_joint).subspan(first_at[it->second],
                                                               first_at[it->second + 1] - first_at[it->second]);
    };
    // Each walk's members carry its number: a member of the side of the
    // walk `walk` has in_side == walk.
    std::vector<std::size_t> in_side(member_count, 0);
    std::size_t walk = 0;
    std::vector<char> seen(node_pos.size(), 0);
    // A walk from a released member at a joint that neither parts the
    // structure nor holds a member with both ends on it, in a structure of
    // one piece, takes in every member: such a joint gives no portion, and
    // is known to without its walk.
    bool loops = false;
    for (const Member& m : model.members()) loops = loops || m.i() == m.j();
    std::optional<CutJoints> cuts;
    if (!loops) {
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> far_ends(node_pos.size());
        for (std::size_t k = 0; k < far_ends.size(); ++k) far_ends[k].reserve(first_at[k + 1] - first_at[k]);
        for (std::size_t k = 0; k < member_count; ++k) {
            const Member& m = model.members()[k];
            const std::size_t a = node_pos.at(m.i());
            const std::size_t b = node_pos.at(m.j());
            far_ends[a].emplace_back(b, k);
            far_ends[b].emplace_back(a, k);
        }
        cuts = cut_joints(node_pos.size(), [&far_ends](std::size_t k) -> const auto& { return far_ends[k]; });
    }
    std::vector<const Member*> released;
    for (const int nid : model.used_node_ids()) {
        core::cancel::check();
        // A truss bar's ends are hinges, as the determinacy counts them: a
        // joint that alone holds two parts of a truss together (the crown of
        // a three-hinged truss arch) gives the moment condition of one part.
        released.clear();
        std::size_t ends_here = 0;
        for (const Member* mp : members_at(nid)) {
            const Member& m = *mp;
            const bool bar = truss || m.role() == "truss";
            ends_here += (m.i() == nid ? 1u : 0u) + (m.j() == nid ? 1u : 0u);
            if ((m.i() == nid && (bar || m.release_i())) || (m.j() == nid && (bar || m.release_j()))) {
                released.push_back(&m);
            }
        }
        if (released.empty()) continue;
        // Every member end at a joint whose support resists a moment is
        // released: the members, with all beyond them, are a portion even
        // when they are the whole structure, and its moment about the joint
        // leaves the support's couple out.
        const bool pinned_to_fixed =
            released.size() == ends_here &&
            std::any_of(unknowns.begin(), unknowns.end(),
                        [nid](const Unknown& u) { return u.node == nid && u.component == "Mz"; });
        if (cuts && cuts->connected && !pinned_to_fixed) {
            const auto pos = node_pos.find(nid);
            if (pos != node_pos.end() && cuts->cut[pos->second] == 0) continue;
        }

        std::optional<std::set<int>> portion;
        std::set<int> portion_nodes;
        // Once one side holds every member, so does every other: each
        // released member lies on it, reached through its far end.
        bool whole = false;
        const std::size_t first_walk = walk + 1;
        for (const Member* start : released) {
            if (whole && start->i() != start->j()) continue;
            // A member on a side walked already from this joint gives that side again.
            if (in_side[position_of(start)] >= first_walk) continue;
            ++walk;
            std::fill(seen.begin(), seen.end(), 0);
            in_side[position_of(start)] = walk;
            std::size_t side_size = 1;
            std::vector<int> frontier{start->i() == nid ? start->j() : start->i()};
            seen[node_pos.at(nid)] = 1;
            while (!frontier.empty()) {
                const int node = frontier.back();
                frontier.pop_back();
                char& node_seen = seen[node_pos.at(node)];
                if (node_seen != 0) continue;
                node_seen = 1;
                for (const Member* m : members_at(node)) {
                    std::size_t& on_side = in_side[position_of(m)];
                    if (on_side == walk) continue;
                    on_side = walk;
                    ++side_size;
                    frontier.push_back(m->i() == node ? m->j() : m->i());
                }
            }
            if (side_size == member_count && !pinned_to_fixed) {
                whole = true;
                continue;
            }
            // The joint holds no moment on the side only where every member
            // of it that meets the joint meets it through a released end: a
            // member the walk reaches round a closed loop and that is rigidly
            // joined there carries a moment into the side, and the sum about
            // the joint is not zero.
            const bool free_at_joint =
                std::all_of(members_at(nid).begin(), members_at(nid).end(), [&](const Member* m) {
                    if (in_side[position_of(m)] != walk) return true;
                    const bool bar = truss || m->role() == "truss";
                    return (m->i() != nid || bar || m->release_i()) && (m->j() != nid || bar || m->release_j());
                });
            if (!free_at_joint) continue;
            portion.emplace();
            for (std::size_t k = 0; k < member_count; ++k)
                if (in_side[k] == walk) portion->insert(model.members()[k].id());
            for (const auto& [id, k] : node_pos)
                if (seen[k] != 0 && id != nid) portion_nodes.insert(id);
            break;
        }
        if (!portion) continue;

        // The equation reads in the display system, like the rest of the
        // reactions' working.
        const std::vector<equations::Force> forces = equations::in_display(
            equations::known_forces(model, &ctx.labels, ctx.lbl, portion, portion_nodes));
        std::vector<Unknown> unk;
        for (const Unknown& u : unknowns) {
            if (portion_nodes.count(u.node) != 0) unk.push_back(u);
        }
        unk = equations::in_display(std::move(unk));
        std::vector<std::string> names;
        for (const int id : *portion) names.push_back(ctx.labels.m(id));
        std::sort(names.begin(), names.end());
        const std::string joined = join(names, ", ");
        const std::string letter = ctx.labels.n(nid);
        const auto& node = model.node(nid);

        LinEq eq = equations::moment_eq({disp(node.x(), "length"), disp(node.y(), "length")},
                                        letter, unk, forces, "portion " + joined);
        eq.governing = "\\sum M_{" + letter + "}^{" + portion_name(ctx, portion_nodes, nid) + "} = 0";
        out.push_back(std::move(eq));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reactions by equilibrium

namespace {

// Whether the equations fix every one of `keys`: their coefficient rows
// have full column rank.
bool determines(const std::vector<LinEq>& pool, const std::vector<std::string>& keys) {
    using core::linalg::Index;
    core::linalg::Matrix m(static_cast<Index>(pool.size()), static_cast<Index>(keys.size()));
    for (std::size_t r = 0; r < pool.size(); ++r) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            m(static_cast<Index>(r), static_cast<Index>(k)) = pool[r].coefs.get(keys[k], 0.0);
        }
    }
    return core::linalg::matrix_rank(m) == static_cast<Index>(keys.size());
}

// The key of a bar force in the joint equations.
std::string bar_key(int member) { return "F@" + core::num::integer(member); }

// The two equilibrium equations of every joint of a truss, in joint order:
// its bar forces (tension positive, pulling the joint toward the bar's far
// end), its reactions and its loads, loads between joints carried to the
// joints as the truss methods carry them.  In the display system.
std::vector<LinEq> joint_equations(const Ctx& ctx, const std::vector<Unknown>& shown,
                                   std::vector<Unknown>& bars) {
    const StructuralModel& model = ctx.model;
    model::structure::ModelPtr condensed;
    if (solver::truss_member_loads::has_member_loads(model)) {
        condensed = solver::truss_member_loads::condense(model).first;
    }
    const StructuralModel& loaded = condensed ? *condensed : model;

    std::vector<LinEq> out;
    for (const int joint : model.used_node_ids()) {
        const auto& here = model.node(joint);
        const std::string letter = ctx.labels.n(joint);
        std::vector<Unknown> unk;
        for (const Member& m : model.members_at(joint)) {
            const auto& far = model.node(m.i() == joint ? m.j() : m.i());
            const double dx = far.x() - here.x();
            const double dy = far.y() - here.y();
            const double L = std::hypot(dx, dy);
            if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
            const std::string name = ctx.labels.m(m.id());
            unk.push_back(Unknown{bar_key(m.id()), "F_{" + name + "}", joint, "N", 0.0, 0.0,
                                  dx / L, dy / L, "member:" + name});
            if (std::none_of(bars.begin(), bars.end(),
                             [&](const Unknown& b) { return b.key == unk.back().key; })) {
                bars.push_back(unk.back());
            }
        }
        for (const Unknown& u : shown) {
            if (u.node == joint) unk.push_back(u);
        }
        std::vector<equations::Force> forces;
        for (const NodalLoad& ld : loaded.nodal_loads_at(joint)) {
            forces.push_back(equations::Force{"load:n" + core::num::integer(ld.id()), "P",
                                              here.x(), here.y(), ld.fx(), ld.fy(), 0.0});
        }
        forces = equations::in_display(std::move(forces));
        for (const char* axis : {"Fx", "Fy"}) {
            LinEq eq = equations::force_eq(axis, unk, forces, "joint " + letter);
            eq.about = letter;
            out.push_back(std::move(eq));
        }
    }
    return out;
}

// The steps of `order` that the values of `wanted` rest on, in order: a
// step stays when it solves a wanted key or a key that a later kept step
// uses.
std::vector<equations::OrderStep> needed_steps(const std::vector<equations::OrderStep>& order,
                                               const std::vector<std::string>& wanted) {
    std::set<std::string> need(wanted.begin(), wanted.end());
    std::vector<bool> keep(order.size(), false);
    for (std::size_t k = order.size(); k-- > 0;) {
        if (need.count(order[k].key) == 0) continue;
        keep[k] = true;
        for (const auto& [key, c] : order[k].eq.coefs) need.insert(key);
    }
    std::vector<equations::OrderStep> out;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (keep[k]) out.push_back(order[k]);
    }
    return out;
}

}  // namespace

namespace {

// What an equation of the reactions' working is taken about: "Moments about
// A", "Moments about hinge C (portion AB)", "Sum of vertical forces",
// "Joint D: sum of horizontal forces".
std::string equation_label(const LinEq& eq) {
    if (eq.kind == "M" && eq.body == "whole") return "Moments about " + eq.about;
    if (eq.kind == "M") return "Moments about hinge " + eq.about + " (" + eq.body + ")";
    const bool vertical = eq.kind == "Fy";
    const std::string sum = std::string("sum of ") + (vertical ? "vertical" : "horizontal") + " forces";
    if (eq.body != "whole") return "Joint " + eq.about + ": " + sum;
    return "S" + sum.substr(1);
}

}  // namespace

namespace {

// The lever arms of a moment equation about (px, py) (display units), as
// the equation takes them: for each term with an arm, the foot of the
// perpendicular from the point on the line of action of the force (or of
// the component the term takes), in the scene's coordinates, and the arm
// as the term prints it (in the finer digits where the equation's
// substituted line takes those), with its unit.
core::Value lever_arms(std::pair<double, double> about, const std::string& name, const std::vector<Unknown>& unknowns,
                       const std::vector<equations::Force>& forces, const std::vector<schema::Equation>& lines) {
    using core::Value;
    constexpr double TINY = 1e-12;
    const double px = about.first, py = about.second;
    const double per_unit = units::to_display(1.0, "length");
    const std::string unit = " " + numbers::unit_text("length");
    Value::List arms;
    std::string printed;
    for (const schema::Equation& e : lines)
        if (e.role == "substituted") printed += e.latex;
    const auto arm = [&](const std::string& key, double fx, double fy, const std::string& plain_text,
                         const std::string& fine_text) {
        std::string text = printed.find("(" + plain_text + ")") == std::string::npos &&
                                   printed.find("(" + fine_text + ")") != std::string::npos
                               ? fine_text
                               : plain_text;
        Value::Map rec;
        rec.insert_or_assign(std::string(scene_keys::KEY), Value(key));
        rec.insert_or_assign(std::string(scene_keys::FROM), Value(Value::List{Value(px / per_unit), Value(py / per_unit)}));
        rec.insert_or_assign(std::string(scene_keys::TO), Value(Value::List{Value(fx / per_unit), Value(fy / per_unit)}));
        rec.insert_or_assign(std::string(scene_keys::TEXT), Value(std::move(text) + unit));
        arms.push_back(Value(std::move(rec)));
    };
    for (const Unknown& u : unknowns) {
        if (u.component == model::structure::component::MZ) continue;
        const double cx = -(u.y - py) * u.dx;
        const double cy = (u.x - px) * u.dy;
        if (std::fabs(cx + cy) <= TINY) continue;
        const std::string key = "arm:" + name + ":" + u.hl;
        if (std::fabs(cx) > TINY && std::fabs(cy) > TINY) {
            // The perpendicular on the unknown's own line of action.
            const double l2 = u.dx * u.dx + u.dy * u.dy;
            const double t = ((px - u.x) * u.dx + (py - u.y) * u.dy) / l2;
            arm(key, u.x + t * u.dx, u.y + t * u.dy, num(std::fabs(cx + cy), 3), numbers::coef(std::fabs(cx + cy), 3));
        } else if (std::fabs(cx) > TINY) {
            arm(key, px, u.y, equations::fmt_arm(u.y - py), numbers::exact_coef(std::fabs(u.y - py)));
        } else {
            arm(key, u.x, py, equations::fmt_arm(u.x - px), numbers::exact_coef(std::fabs(u.x - px)));
        }
    }
    for (const equations::Force& f : forces) {
        const std::string key = "arm:" + name + ":" + f.key;
        if (std::fabs(f.fy) > TINY && std::fabs(f.x - px) > TINY)
            arm(key, f.x, py, equations::fmt_arm(f.x - px), numbers::exact_coef(std::fabs(f.x - px)));
        if (std::fabs(f.fx) > TINY && std::fabs(f.y - py) > TINY)
            arm(key, px, f.y, equations::fmt_arm(f.y - py), numbers::exact_coef(std::fabs(f.y - py)));
    }
    return Value(std::move(arms));
}

}  // namespace

schema::Section reactions_by_equilibrium(Ctx& ctx, int number) {
    const StructuralModel& model = ctx.model;
    const labels::Labels& labels = ctx.labels;
    const std::string kind = ctx.truss() ? "truss" : "frame";
    const std::vector<Unknown> unknowns = equations::reaction_unknowns(model, labels, kind);
    // The working reads in the display system: positions, loads and so the
    // solved values are in its units; only the check against the analysis
    // converts back.
    const std::vector<Unknown> shown = equations::in_display(unknowns);
    const std::vector<equations::Force> forces =
        equations::in_display(equations::known_forces(model, &labels, ctx.lbl));

    // The pool: moments about every support joint (by x, then y), the two
    // force sums, then the hinge conditions.
    std::vector<LinEq> pool;
    std::vector<model::structure::Support> supports = model.supports();
    std::stable_sort(supports.begin(), supports.end(), [&model](const auto& a, const auto& b) {
        const auto& na = model.node(a.node());
        const auto& nb = model.node(b.node());
        if (na.x() != nb.x()) return na.x() < nb.x();
        return na.y() < nb.y();
    });
    for (const auto& s : supports) {
        const auto& node = model.node(s.node());
        pool.push_back(equations::moment_eq({disp(node.x(), "length"), disp(node.y(), "length")},
                                            labels.n(s.node()), shown, forces));
    }
    pool.push_back(equations::force_eq("Fy", shown, forces));
    pool.push_back(equations::force_eq("Fx", shown, forces));
    for (LinEq& eq : hinge_side_equations(ctx, unknowns)) pool.push_back(std::move(eq));
    // Moments of huge loads about far points can overflow.
    for (const LinEq& eq : pool) {
        for (const auto& [key, c] : eq.coefs) (void)finite(c);
        for (const auto& t : eq.terms_k) (void)finite(t.value);
        (void)finite(eq.constant());
    }

    std::vector<std::string> keys;
    equations::KeySymbols symbols;
    core::OrderedMap<std::string, std::string> units_of;
    for (const Unknown& u : unknowns) {
        keys.push_back(u.key);
        symbols.insert_or_assign(u.key, u.symbol);
        units_of.insert_or_assign(u.key,
                                  numbers::unit(u.component == "Mz" ? "moment" : "force"));
    }
    equations::Order ord = equations::greedy_order(pool, keys);

    // A truss on more supports than the whole truss's equilibrium can
    // resolve (two pins, a pin and several rollers): its reactions follow
    // from the equilibrium of its joints, with the bar forces as further
    // unknowns.
    std::vector<Unknown> bars;
    const bool by_joints = ctx.truss() && !ord.open.empty() && !determines(pool, keys);
    if (by_joints) {
        for (LinEq& eq : joint_equations(ctx, shown, bars)) pool.push_back(std::move(eq));
        std::vector<std::string> all = keys;
        for (const Unknown& b : bars) {
            all.push_back(b.key);
            symbols.insert_or_assign(b.key, b.symbol);
            units_of.insert_or_assign(b.key, numbers::unit("force"));
        }
        ord = equations::greedy_order(pool, all);
        const bool reached = std::none_of(keys.begin(), keys.end(), [&ord](const std::string& k) {
            return std::find(ord.open.begin(), ord.open.end(), k) != ord.open.end();
        });
        if (reached) {
            ord.order = needed_steps(ord.order, keys);
            ord.open.clear();
        }
    }
    const auto unknown_of = [&unknowns, &bars](const std::string& key) -> const Unknown& {
        for (const Unknown& u : unknowns) {
            if (u.key == key) return u;
        }
        for (const Unknown& u : bars) {
            if (u.key == key) return u;
        }
        throw core::KeyError("'" + key + "'");
    };

    schema::Section section{"reactions", step_heading(number, "Support Reactions"), {}};

    // The unknowns.
    {
        schema::Step s;
        s.title = "Unknown support reactions";
        const bool pinned_parts =
            ctx.truss() && std::any_of(pool.begin(), pool.end(), [](const LinEq& eq) {
                return eq.kind == "M" && eq.body != "whole";
            });
        s.explanation = "There are " + core::num::integer(static_cast<std::int64_t>(unknowns.size())) +
                        " unknown reaction components. Three independent equilibrium equations "
                        "are available for the whole structure" +
                        (ctx.cls.determinacy().h() != 0
                             ? std::string(", plus one condition M = 0 for each internal hinge.")
                         : pinned_parts
                             ? std::string(", plus one condition M = 0 about each joint that alone "
                                           "joins two parts of the truss: the bars meet there at a "
                                           "pin, which carries no moment.")
                             : std::string("."));
        if (by_joints) {
            s.explanation +=
                " These equations cannot give all " +
                core::num::integer(static_cast<std::int64_t>(unknowns.size())) +
                " reactions, so the equilibrium equations of the joints are used as well, with "
                "each bar force taken as tension, pulling away from its joint.";
        }
        std::vector<std::string> syms;
        for (const Unknown& u : unknowns) syms.push_back(u.symbol);
        schema::Equation e;
        e.latex = "\\mathrm{Unknowns:}\\ " + join(syms, ", ");
        e.role = "governing";
        s.equations.push_back(std::move(e));
        section.steps.push_back(std::move(s));
    }

    // One unknown per equation.
    std::optional<std::size_t> first_moment;
    // Whether an equation written takes moments (and so arms).
    bool moments_taken = false;
    for (std::size_t k = 0; k < ord.order.size(); ++k) {
        if (ord.order[k].eq.kind == "M") {
            first_moment = k;
            break;
        }
    }
    equations::KeyValues known;
    for (std::size_t k = 0; k < ord.order.size(); ++k) {
        const LinEq& eq = ord.order[k].eq;
        const std::string& key = ord.order[k].key;
        const int no = ctx.n();
        equations::Presented pr =
            equations::present(eq, key, known, symbols, units_of.at(key), no);
        known.insert_or_assign(key, finite(pr.value));
        const Unknown& u = unknown_of(key);

        schema::Step s;
        if (eq.kind == "M" && eq.body == "whole") {
            s.title = "Take moments about " + eq.about;
            s.explanation = "Counter-clockwise moments are taken as positive. Taking moments about " +
                            eq.about + " eliminates the reactions that pass through it, so " +
                            scenes::plain_sym(u.symbol) + " can be found directly.";
        } else if (eq.kind == "M") {
            s.title = "Moments about hinge " + eq.about + " (" + eq.body + ")";
            s.explanation =
                "Counter-clockwise moments are taken as positive. The bending moment at the hinge "
                "is zero, so the moments of the forces on the " +
                eq.body + " about " + eq.about + " must sum to zero.";
        } else if (eq.body != "whole") {
            const bool vertical = eq.kind == "Fy";
            s.title = "Joint " + eq.about + ": sum of " +
                      (vertical ? "vertical" : "horizontal") + " forces";
            s.explanation = std::string(vertical ? "Upward forces" : "Forces to the right") +
                            " are taken as positive. Of the forces on joint " + eq.about +
                            " along this axis, only " + scenes::plain_sym(u.symbol) +
                            " is still unknown.";
        } else if (eq.kind == "Fy") {
            s.title = "Sum of vertical forces";
            s.explanation = "Upward forces are taken as positive.";
        } else {
            s.title = "Sum of horizontal forces";
            s.explanation = "Forces to the right are taken as positive.";
        }
        if (pr.value < -1e-9 && u.component == "N") {
            s.note = "The negative sign means the bar is in compression.";
        } else if (pr.value < -1e-9) {
            s.note = u.component == "Mz"
                         ? "The negative sign means the moment reaction is clockwise."
                         : "The negative sign means the actual reaction acts opposite to the "
                           "assumed direction.";
        }
        if (eq.kind == "M" && ctx.mode != "compact" && ord.order.size() <= 6 &&
            eq.body == "whole" && first_moment && *first_moment == k) {
            scenes::SceneOptions opts;
            opts.reactions = std::string("assumed");
            opts.resultants = true;
            opts.highlights = eq.highlights;
            opts.extra.insert_or_assign(scene_keys::FREE_BODY, core::Value(true));
            // The lever arms dimension the figure: each from the moment
            // point to its force's line of action (the chains of the
            // structure's figure would take their room).
            opts.dims = false;
            for (const auto& sp : model.supports())
                if (labels.n(sp.node()) == eq.about) {
                    const auto& node = model.node(sp.node());
                    opts.extra.insert_or_assign(scene_keys::ARMS,
                                                lever_arms({disp(node.x(), "length"), disp(node.y(), "length")},
                                                           eq.about, shown, forces, pr.lines));
                    break;
                }
            s.figure = ctx.fig("moment_arms", ctx.scene(opts), "Moments about " + eq.about + ".",
                               eq.highlights);
            // (The figure labels the resultants with their values as the
            // free body does, which the line above may print with more
            // figures: 71.715 for a resultant drawn as 71.71, the same
            // value, read as 71.72.)
            s.explanation += resultants_drawn(*s.figure);
        }
        // A line the collecting of terms leaves as it was is written once,
        // and the result once, in the answer's box.
        for (schema::Equation& line : pr.lines) {
            if (line.role == "result" && line.latex == pr.answer) continue;
            if (s.equations.empty() || s.equations.back().latex != line.latex) s.equations.push_back(std::move(line));
        }
        s.answer = std::move(pr.answer);
        section.steps.push_back(std::move(s));
    }

    // A frame whose released ends all lie on closed loops of members, where
    // no moment sum about a hinge holds for a part of the structure: the
    // equations cannot fix the reactions left, and these come from the
    // analysis, which solves the equilibrium of every joint and member.
    if (!ctx.truss() && !ord.open.empty() && !determines(pool, keys)) {
        schema::Step s;
        s.title = "Reactions from the equilibrium of the joints";
        std::vector<std::string> open_names;
        for (const std::string& key : ord.open) open_names.push_back(scenes::plain_sym(symbols.at(key)));
        s.explanation =
            "The equilibrium equations of the whole structure, with the moment conditions of the parts "
            "that a hinge alone joins, do not fix " + join(open_names, ", ") +
            ": the structure's hinges lie on closed loops of members, which carry moments round to "
            "them. The equilibrium of every joint and member, with a zero moment at each released end, "
            "solved together in the analysis, gives these reactions.";
        for (const std::string& key : ord.open) {
            const Unknown& u = unknown_of(key);
            const double value =
                units::to_display(finite(ctx.result.reaction(u.node, u.component)), u.component == "Mz" ? "moment" : "force");
            known.insert_or_assign(key, value);
            s.equations.push_back(result_line(symbols.at(key) + " = " + num(value) + "\\ " + units_of.at(key)));
        }
        section.steps.push_back(std::move(s));
        ord.open.clear();
    }

    // Whatever is left, solved together.
    if (!ord.open.empty()) {
        const equations::Simultaneous sim = equations::solve_simultaneous(pool, ord.open, known);
        schema::Step s;
        s.title = "Solve the remaining equations together";
        s.explanation =
            "No remaining equation contains only one unknown, so these equilibrium equations are "
            "solved together by substitution.";
        // Each equation written as the single steps write it, or, where the
        // system so printed would give another last digit than the printed
        // answers, with every number of its terms to the figures of a
        // coefficient; each named by the part and point it is taken about.
        std::vector<double> exact;
        std::vector<double> printed;
        std::vector<double> halves;
        for (const std::string& key : ord.open) {
            exact.push_back(finite(sim.solution.at(key)));
            const numbers::ReadBack r = numbers::read_back(num(exact.back()));
            printed.push_back(r.value);
            halves.push_back(r.half_unit);
        }
        // (Lever arms in feet that are not round may take more figures.)
        std::vector<std::pair<bool, int>> grains{{false, numbers::COEF_DIGITS}};
        for (int digits = numbers::COEF_DIGITS; digits <= 12; ++digits) grains.emplace_back(true, digits);
        const auto lines_of = [&](bool fine, int digits) {
            std::vector<equations::PrintedLine> out;
            for (const LinEq& eq : sim.chosen) out.push_back(equations::printed_line(eq, known, symbols, ord.open, fine, digits));
            return out;
        };
        std::optional<std::vector<equations::PrintedLine>> found;
        for (const auto& [fine, digits] : grains) {
            std::vector<equations::PrintedLine> tried = lines_of(fine, digits);
            std::vector<std::vector<double>> a;
            std::vector<double> b;
            for (const equations::PrintedLine& l : tried) {
                a.push_back(l.coefs);
                b.push_back(-l.constant);
            }
            if (numbers::solves_to(a, b, exact, printed, halves)) {
                found = std::move(tried);
                break;
            }
        }
        // Where no figures do, the figures of a coefficient.
        const std::vector<equations::PrintedLine> lines = found ? std::move(*found) : lines_of(true, numbers::COEF_DIGITS);
        for (const LinEq& eq : sim.chosen) moments_taken = moments_taken || eq.kind == "M";
        for (std::size_t k = 0; k < sim.chosen.size(); ++k) {
            schema::Equation e;
            e.latex = "\\mathrm{" + replace_all(equation_label(sim.chosen[k]), " ", "\\ ") + ":}\\ " +
                      lines[k].latex;
            e.number = ctx.n();
            e.role = "substituted";
            s.equations.push_back(std::move(e));
        }
        for (const std::string& key : ord.open) {
            const double value = finite(sim.solution.at(key));
            known.insert_or_assign(key, value);
            s.equations.push_back(result_line(symbols.at(key) + " = " + num(value) + "\\ " +
                                              units_of.at(key)));
        }
        section.steps.push_back(std::move(s));
    }

    // Every recomputed value must agree with the analysis.
    for (const Unknown& u : unknowns) {
        const double ref = finite(ctx.result.reaction(u.node, u.component));
        const double got =
            units::from_display(known.at(u.key), u.component == "Mz" ? "moment" : "force");
        if (std::fabs(got - ref) > 1e-6 * (1.0 + std::fabs(ref))) {
            throw core::AnalysisError(reaction_mismatch(scenes::plain_sym(u.symbol)));
        }
    }

    section.steps.push_back(summary_step(ctx, moments_taken || first_moment.has_value()));
    ctx.gates.insert_or_assign("reactions", true);
    return section;
}

// ---------------------------------------------------------------------------
// Summary of the reactions

schema::Step summary_step(Ctx& ctx, bool arms) {
    schema::Step s;
    s.title = "Support reactions";
    s.explanation = "Summary of the reactions, shown in their actual directions.";
    for (const auto& r : ctx.result.reactions) {
        const double angle = r.angle_deg.value_or(90.0);
        const std::string symbol = ctx.labels.reaction(r.node, r.component, angle);
        std::string line;
        if (r.value == 0.0) {
            // No force, so no sense to show.
            line = symbol + " = " + numbers::q(0.0, r.component == "Mz" ? "moment" : "force");
        } else if (r.component == "Mz") {
            const char* sense = r.value >= 0 ? "counter-clockwise" : "clockwise";
            line = symbol + " = " + numbers::q(std::fabs(r.value), "moment") + "\\ \\mathrm{(" +
                   sense + ")}";
        } else {
            double dx = 0.0;
            double dy = 0.0;
            if (r.component == "Rx") {
                dx = 1.0;
            } else if (r.component == "Ry") {
                dy = 1.0;
            } else {
                const double a = core::radians(angle);
                dx = std::cos(a);
                dy = std::sin(a);
            }
            if (r.value < 0) {
                dx = -dx;
                dy = -dy;
            }
            // An inclined force has no arrow: its direction is given in words.
            std::string arrow = numbers::direction_arrow(dx, dy);
            if (arrow.empty()) {
                std::string words = numbers::direction_word(dx, dy);
                for (std::size_t at = words.find(' '); at != std::string::npos; at = words.find(' ', at + 2))
                    words.replace(at, 1, "\\ ");
                // "+x" is a sign, not a sum: braced, it gets no operator space.
                if (const std::size_t at = words.find("+x"); at != std::string::npos) words.replace(at, 1, "{+}");
                arrow = "\\mathrm{(" + words + ")}";
            }
            line = symbol + " = " + numbers::q(std::fabs(r.value), "force") + "\\ " + arrow;
        }
        s.equations.push_back(result_line(std::move(line)));
    }
    scenes::SceneOptions opts;
    opts.reactions = ctx.result.reactions;
    // Where the reactions were found by moments, their arms are read off
    // the structure's chain of lengths, which the figure then gives.
    opts.dims = arms;
    s.figure = ctx.fig("fbd", ctx.scene(opts), "Structure with the calculated reactions.");
    return s;
}

}  // namespace solution::builder
