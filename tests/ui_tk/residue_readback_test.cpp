// What the rounding of a solve leaves of a zero is printed as 0, and every
// method names the same member for the same extreme.  Seeded frames with
// hinges and pinned feet, and continuous beams, are solved by moment
// distribution, Kani, slope-deflection, the force method and the stiffness
// method in both unit systems, and each is read back where mechanics gives
// a zero: the moment at a hinge and at a pinned end with one member there,
// in the bending-moment diagram's values, its sentence and the result
// tables; the translations that members taken as axially rigid forbid, and
// those of a beam that no load pushes along it, in the result tables.  No
// such place may print a value, least of all in the exponent form that
// rounding residue takes ("−5.779 × 10⁻⁸").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/value.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "solver/methods/entry.hpp"
#include "solver/result.hpp"
#include "support/solution_ctx.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/result_tables.hpp"
#include "units.hpp"

namespace {

namespace ms = model::structure;
namespace K = solution::scene_keys;
using core::Value;
using solution::schema::SolutionDocument;
using solver::result::AnalysisResult;
using test_support::UnitsGuard;

// ---------------------------------------------------------------------------
// Seeded structures in round numbers of either unit system

struct Scale {
    bool us = false;
    double length(double k) const { return us ? k * units::M_PER_FT : k; }
    double force(double k) const { return us ? k * units::KN_PER_KIP : k; }
    double intensity(double k) const { return us ? k * units::KNPM_PER_KIPPFT : k; }
};

using Rng = std::mt19937;
int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }
template <class T>
const T& one_of(Rng& rng, const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(v.size()) - 1))];
}

ms::Member steel(int id, int i, int j, bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, "auto", rel_i, rel_j, 200e6, 0.01, 1e-4);
}

ms::MemberLoad uniform(int id, int member, double L, double w) {
    return ms::MemberLoad(id, member, "linear", 0.0, L, 0.0, -1.0, 0.0, w, w);
}

struct Generated {
    std::string name;
    ms::StructuralModel model;
};

// A gable frame on pinned feet, or on fixed feet with a hinge at the crown
// (the end of the left rafter there released), sometimes with a cantilever
// beyond the right knee; a sideways load at the left knee and a uniform
// load down each rafter.
Generated gable(Rng& rng, const Scale& s) {
    const bool pinned = chance(rng, 0.5);
    const bool overhang = chance(rng, 0.3);
    const int span = s.us ? one_of(rng, std::vector<int>{20, 24, 30}) : one_of(rng, std::vector<int>{6, 8, 10});
    const int left = s.us ? one_of(rng, std::vector<int>{12, 15, 16}) : pick(rng, 3, 5);
    const int right = chance(rng, 0.5) ? left : left + (s.us ? 4 : 1);
    const int rise = s.us ? one_of(rng, std::vector<int>{4, 5, 6}) : pick(rng, 1, 2);
    const double crown = std::max(left, right) + rise;
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, s.length(left)),
                                ms::Node(3, s.length(span / 2.0), s.length(crown)),
                                ms::Node(4, s.length(span), s.length(right)), ms::Node(5, s.length(span), 0.0)};
    std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3, false, !pinned), steel(3, 3, 4), steel(4, 5, 4)};
    std::vector<ms::NodalLoad> joint_loads{
        ms::NodalLoad(1, 2, s.force(s.us ? one_of(rng, std::vector<double>{2, 5}) : one_of(rng, std::vector<double>{5, 10})), 0.0)};
    if (overhang) {
        nodes.emplace_back(6, s.length(span + (s.us ? 5 : 2)), s.length(right));
        members.push_back(steel(5, 4, 6));
        joint_loads.emplace_back(2, 6, 0.0, -s.force(s.us ? 2 : 10));
    }
    const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0}) : one_of(rng, std::vector<double>{5, 8});
    std::vector<ms::MemberLoad> loads;
    for (const int m : {2, 3}) {
        const auto& a = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(m - 1)].i() - 1)];
        const auto& b = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(m - 1)].j() - 1)];
        loads.push_back(uniform(m, m, std::hypot(b.x() - a.x(), b.y() - a.y()), s.intensity(w)));
    }
    const char* feet = pinned ? "pin" : "fixed";
    return {std::string("gable frame on ") + (pinned ? "pins" : "fixed feet with a crown hinge") +
                (overhang ? " and an overhang" : ""),
            ms::StructuralModel(nodes, members, {ms::Support(1, feet), ms::Support(5, feet)}, joint_loads, loads)};
}

// A portal of one or two bays on pinned bases, or on fixed bases with the
// far end of its first beam a hinge; a sideways load at the top left, a
// uniform load on one beam and now and then a point load on the other.
Generated portal(Rng& rng, const Scale& s) {
    const int bays = pick(rng, 1, 2);
    const bool pinned = chance(rng, 0.5);
    const int h = s.us ? one_of(rng, std::vector<int>{12, 15, 16}) : pick(rng, 3, 5);
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<double> xs{0.0};
    for (int b = 0; b < bays; ++b)
        xs.push_back(xs.back() + s.length(s.us ? one_of(rng, std::vector<int>{15, 20, 24}) : pick(rng, 4, 7)));
    for (int c = 0; c <= bays; ++c) {
        nodes.emplace_back(c + 1, xs[static_cast<std::size_t>(c)], 0.0);
        supports.emplace_back(c + 1, pinned ? "pin" : "fixed");
    }
    for (int c = 0; c <= bays; ++c) nodes.emplace_back(bays + 2 + c, xs[static_cast<std::size_t>(c)], s.length(h));
    int id = 1;
    for (int c = 0; c <= bays; ++c) members.push_back(steel(id++, c + 1, bays + 2 + c));
    const int first_beam = id;
    for (int b = 0; b < bays; ++b) members.push_back(steel(id++, bays + 2 + b, bays + 3 + b, false, !pinned && b == 0));
    const double w = s.us ? one_of(rng, std::vector<double>{1.0, 1.5, 2.0}) : one_of(rng, std::vector<double>{10, 12, 15});
    const int loaded = first_beam + pick(rng, 0, bays - 1);
    const auto span_of = [&](int m) { return xs[static_cast<std::size_t>(m - first_beam + 1)] - xs[static_cast<std::size_t>(m - first_beam)]; };
    std::vector<ms::MemberLoad> loads{uniform(1, loaded, span_of(loaded), s.intensity(w))};
    if (bays == 2 && chance(rng, 0.5)) {
        const int other = loaded == first_beam ? first_beam + 1 : first_beam;
        loads.emplace_back(2, other, "point", span_of(other) / 2.0, std::nullopt, 0.0, -1.0,
                           s.force(s.us ? 5 : 20));
    }
    const double p = s.us ? one_of(rng, std::vector<double>{2, 5, 10}) : one_of(rng, std::vector<double>{10, 20});
    return {core::num::integer(bays) + "-bay portal on " + (pinned ? "pins" : "fixed bases with a hinge"),
            ms::StructuralModel(nodes, members, supports, {ms::NodalLoad(1, bays + 2, s.force(p), 0.0)}, loads)};
}

// A continuous beam of two to four spans on a pin and rollers, its far end
// now and then fixed or carried on beyond the last roller; a uniform load on
// every span (the same on all of them now and then, so that a symmetric
// beam's middle shear is zero) and a point load in the middle of some.
Generated beam(Rng& rng, const Scale& s) {
    const int spans = pick(rng, 2, 4);
    const bool overhang = chance(rng, 0.25);
    const bool fixed = !overhang && chance(rng, 0.3);
    const bool alike = chance(rng, 0.5);
    const int same = s.us ? one_of(rng, std::vector<int>{12, 16, 20}) : pick(rng, 4, 8);
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    std::vector<int> lengths;
    for (int k = 0; k < spans; ++k) {
        lengths.push_back(alike ? same : (s.us ? one_of(rng, std::vector<int>{12, 16, 20, 24}) : pick(rng, 4, 8)));
        nodes.emplace_back(k + 2, nodes.back().x() + s.length(lengths.back()), 0.0);
    }
    if (overhang) {
        lengths.push_back(s.us ? 6 : 2);
        nodes.emplace_back(spans + 2, nodes.back().x() + s.length(lengths.back()), 0.0);
    }
    std::vector<ms::Member> members;
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k)
        members.push_back(steel(static_cast<int>(k) + 1, static_cast<int>(k) + 1, static_cast<int>(k) + 2));
    std::vector<ms::Support> supports{ms::Support(1, "pin")};
    for (int k = 1; k <= spans; ++k) supports.emplace_back(k + 1, k == spans && fixed ? "fixed" : "roller");
    std::vector<ms::MemberLoad> loads;
    std::vector<ms::NodalLoad> joint_loads;
    int id = 1;
    const double w0 = s.us ? one_of(rng, std::vector<double>{1.0, 1.5, 2.0}) : one_of(rng, std::vector<double>{10, 12, 15});
    for (int k = 0; k < spans; ++k) {
        const double L = s.length(lengths[static_cast<std::size_t>(k)]);
        const double w = alike ? w0 : (s.us ? one_of(rng, std::vector<double>{1.0, 1.5, 2.0}) : one_of(rng, std::vector<double>{10, 12, 15}));
        loads.push_back(uniform(id++, k + 1, L, s.intensity(w)));
        if (!alike && chance(rng, 0.3))
            loads.emplace_back(id++, k + 1, "point", L / 2.0, std::nullopt, 0.0, -1.0, s.force(s.us ? 5 : 20));
    }
    if (overhang) joint_loads.emplace_back(1, spans + 2, 0.0, -s.force(s.us ? 2 : 10));
    return {core::num::integer(spans) + "-span beam" + (fixed ? " fixed at its far end" : "") +
                (overhang ? " with an overhang" : "") + (alike ? ", spans alike" : ""),
            ms::StructuralModel(nodes, members, supports, joint_loads, loads)};
}

const std::vector<std::string> METHODS{"moment_distribution", "kani", "slope_deflection", "force_method",
                                       "direct_stiffness"};
// The methods that take every member as axially rigid.
const std::set<std::string> AXIALLY_RIGID{"moment_distribution", "kani", "slope_deflection", "force_method"};

// ---------------------------------------------------------------------------
// Where mechanics gives a zero

// The member ends whose moment is zero: a released end, and an end at a
// pin or roller where that member alone meets the joint and no couple acts
// there.  (member id, at end i)
std::set<std::pair<int, bool>> zero_moment_ends(const ms::StructuralModel& model) {
    std::map<int, int> members_at;
    for (const auto& m : model.members()) ++members_at[m.i()], ++members_at[m.j()];
    std::set<int> couples;
    for (const auto& l : model.nodal_loads())
        if (l.mz() != 0.0) couples.insert(l.node());
    std::set<std::pair<int, bool>> out;
    for (const auto& m : model.members())
        for (const bool at_i : {true, false}) {
            const int node = at_i ? m.i() : m.j();
            const auto support = model.support_at(node);
            const bool pinned_end = support && support->kind() != "fixed" && members_at[node] == 1 && !couples.contains(node);
            if ((at_i ? m.release_i() : m.release_j()) || pinned_end) out.insert({m.id(), at_i});
        }
    return out;
}

// The joints whose vertical translation members taken as axially rigid
// forbid: the top of a vertical column standing on a support.
std::set<int> rigidly_held_tops(const ms::StructuralModel& model) {
    std::set<int> out;
    for (const auto& m : model.members()) {
        const auto &a = model.node(m.i()), &b = model.node(m.j());
        if (std::abs(a.x() - b.x()) > 1e-9) continue;
        if (model.support_at(m.i())) out.insert(m.j());
        if (model.support_at(m.j())) out.insert(m.i());
    }
    return out;
}

bool vertical_loads_only(const ms::StructuralModel& model) {
    for (const auto& l : model.nodal_loads())
        if (l.fx() != 0.0) return false;
    for (const auto& l : model.member_loads())
        if (l.dx() != 0.0) return false;
    for (const auto& n : model.nodes())
        if (n.y() != 0.0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Reading the page and the tables

// The numbers of `text` written in the exponent form ("−5.779 × 10⁻⁸"), the
// form rounding residue takes, that are below a hundred-thousandth of
// `size`, the largest value of their kind: a genuinely small value of these
// structures (the peak of 0.018 kN·m a rafter's load makes by a hinge
// beside 39 kN·m at its other end) is more than that.
std::vector<std::string> residue_in(const std::string& text, double size) {
    static const std::regex exponent(
        "(?:\u2212|-)?[0-9]+\\.[0-9]+ \u00d7 10(?:\u207b|\u2070|\u00b9|\u00b2|\u00b3|\u2074|\u2075|\u2076|\u2077|"
        "\u2078|\u2079)+");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), exponent), end; it != end; ++it)
        if (std::abs(solution::numbers::read_back(it->str()).value) < 1e-5 * size) out.push_back(it->str());
    return out;
}

bool same_title(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const solution::schema::Step* step_titled(const SolutionDocument& doc, const std::string& title) {
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            if (same_title(st.title, title)) return &st;
    return nullptr;
}

// The member named by "The largest value is … in member XY." of a diagram's
// step, or none.
std::optional<std::string> largest_in(const SolutionDocument& doc, const std::string& title) {
    const auto* st = step_titled(doc, title);
    if (st == nullptr) return std::nullopt;
    static const std::regex pattern("The largest value is .*? in member ([A-Za-z0-9]+)\\.");
    std::smatch m;
    if (!std::regex_search(st->explanation, m, pattern)) return std::nullopt;
    return m[1].str();
}

const Value& field(const Value& v, const char* key) {
    static const Value null;
    if (!v.is_map()) return null;
    const Value* f = v.find(key);
    return f ? *f : null;
}

std::string text(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

struct Solved {
    AnalysisResult result;
    SolutionDocument doc;
    engine::types::Classification cls;
};

std::optional<Solved> solve(const ms::StructuralModel& model, const std::string& method) {
    const auto cls = engine::classify(model);
    if (!cls) return std::nullopt;
    AnalysisResult r = solver::methods::run(model, *cls, method);
    if (!r.ok) return std::nullopt;
    SolutionDocument doc = solution::builder::build(model, *cls, r, "student");
    return Solved{std::move(r), std::move(doc), *cls};
}

// A diagram's values, its sentence (made of the values' texts) and its
// figure hold no residue; on the bending-moment diagram each zero-moment
// end's value reads 0, its number and its text.
void check_diagram(const ms::StructuralModel& model, const SolutionDocument& doc, const std::string& title,
                   const std::string& what) {
    const auto* st = step_titled(doc, title);
    if (st == nullptr && title != "Bending-Moment Diagram") return;  // (a beam's axial force)
    ASSERT_NE(st, nullptr) << what;
    ASSERT_TRUE(st->figure) << what;
    const auto labels = solution::labels::make_labels(model);
    const auto zeros = title == "Bending-Moment Diagram" ? zero_moment_ends(model) : std::set<std::pair<int, bool>>{};
    const Value* diagram_entry = st->figure->scene.find(K::DIAGRAM);
    ASSERT_NE(diagram_entry, nullptr) << what;
    const Value& diagram = *diagram_entry;
    double size = 0.0;  // the largest value the diagram marks
    for (const Value& entry : field(diagram, K::MEMBERS).as_list())
        for (const Value& l : field(entry, K::LABELS).as_list())
            size = std::max(size, std::abs(solution::numbers::read_back(text(field(l, K::TEXT))).value));
    for (const Value& entry : field(diagram, K::MEMBERS).as_list()) {
        const std::string name = text(field(entry, K::MEMBER));
        const ms::Member* member = nullptr;
        for (const auto& m : model.members())
            if (labels.m(m.id()) == name) member = &m;
        ASSERT_NE(member, nullptr) << what << ": " << name;
        double length = 0.0;
        for (const Value& p : field(entry, K::POINTS).as_list()) length = std::max(length, p.as_list().front().as_number());
        for (const Value& l : field(entry, K::LABELS).as_list()) {
            const double x = field(l, K::X).as_number();
            const std::string t = text(field(l, K::TEXT));
            EXPECT_EQ(residue_in(t, size), std::vector<std::string>{}) << what << ": " << name << " at " << x;
            for (const bool at_i : {true, false}) {
                if (!zeros.contains({member->id(), at_i})) continue;
                if (std::abs(x - (at_i ? 0.0 : length)) > 1e-6 * length) continue;
                EXPECT_EQ(solution::numbers::read_back(t).value, 0.0)
                    << what << ": " << name << " at " << (at_i ? labels.n(member->i()) : labels.n(member->j()))
                    << " marks " << t;
                EXPECT_EQ(field(l, K::VALUE).as_number(), 0.0) << what << ": " << name << " at its zero end";
            }
        }
    }
    EXPECT_EQ(residue_in(st->explanation, size), std::vector<std::string>{}) << what << ": " << st->explanation;
    // The figure draws no residue either.  (With RESIDUE_PNG naming a
    // folder, each figure is written there to be looked at.)
    if (const char* folder = std::getenv("RESIDUE_PNG"); folder != nullptr && *folder != 0)
        figure_test::write_figure_png(folder, what, *st->figure, 900, 520, 1.0);
    auto [canvas, band] = ui_tk::figure_render::detail::render_on(
        st->figure->scene.value(), 620, 330, 1.0, st->figure->highlights,
        [](int w, int h) { return std::unique_ptr<ui_tk::figure_render::Canvas>(new figure_test::RecordingCanvas(w, h)); });
    (void)band;
    for (const figure_test::Op& op : static_cast<const figure_test::RecordingCanvas&>(*canvas).ops) {
        if (op.kind == "text") {
            EXPECT_EQ(residue_in(op.text, size), std::vector<std::string>{}) << what << ": drawn";
        }
    }
}

void check_tables(const ms::StructuralModel& model, const Solved& s, const std::string& method,
                  const std::string& what) {
    namespace rt = ui_tk::result_tables;
    const auto labels = solution::labels::make_labels(model);
    const auto zeros = zero_moment_ends(model);
    const auto tops = rigidly_held_tops(model);
    const bool flat = vertical_loads_only(model);
    for (const rt::ResultTable& t : rt::tables(model, s.result, &s.cls)) {
        // The largest value of each column (of each quantity of the
        // extremes), against which a value in it is residue.
        std::map<std::pair<std::string, std::size_t>, double> size;
        const auto kind = [&](const rt::Row& row, std::size_t c) {
            // (A joint's two translations are of one kind.)
            if (t.title == "Displacements" && c == 2) c = 1;
            return std::pair{t.title == "Extremes" ? row[1] : std::string(), c};
        };
        for (const rt::Row& row : t.rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                if (const auto v = rt::_number(row[c])) size[kind(row, c)] = std::max(size[kind(row, c)], std::abs(*v));
        for (const rt::Row& row : t.rows) {
            std::string line;
            for (const std::string& c : row) line += c + " | ";
            for (std::size_t c = 0; c < row.size(); ++c)
                EXPECT_EQ(residue_in(row[c], size[kind(row, c)]), std::vector<std::string>{})
                    << what << ": " << t.title << " row " << line;
            if (t.title == "Moment") {
                for (const auto& m : model.members())
                    for (const bool at_i : {true, false})
                        if (zeros.contains({m.id(), at_i}) && row[0] == labels.m(m.id()) &&
                            row[1] == (at_i ? "Start" : "End")) {
                            EXPECT_EQ(rt::_number(row[4]), 0.0) << what << ": " << line;
                        }
            }
            if (t.title == "Displacements") {
                int node = 0;
                for (const auto& n : model.nodes())
                    if (labels.n(n.id()) == row[0]) node = n.id();
                if (flat) {
                    EXPECT_EQ(rt::_number(row[1]), 0.0) << what << ": ux of a beam loaded across it: " << line;
                }
                if (AXIALLY_RIGID.contains(method) && tops.contains(node)) {
                    EXPECT_EQ(rt::_number(row[2]), 0.0) << what << ": uy held by a rigid column: " << line;
                }
            }
        }
    }
}

struct Family {
    const char* name;
    Generated (*make)(Rng&, const Scale&);
    unsigned seed;
    int count;
};

const std::vector<Family> FAMILIES{{"gable", gable, 31, 10}, {"portal", portal, 32, 10}, {"beam", beam, 33, 12}};

// Both unit systems, and a structure drawn in SI and shown in US units.
struct Pass {
    const char* name;
    bool drawn_us;
    const char* system;
};
constexpr Pass PASSES[] = {{"SI", false, "SI"}, {"US", true, "US"}, {"SI shown in US", false, "US"}};

TEST(ResidueReadBack, ZerosOfMechanicsPrintAsZeroByEveryMethod) {
    for (const Family& f : FAMILIES)
        for (const Pass& pass : PASSES) {
            const UnitsGuard guard(pass.system);
            Rng rng(f.seed);
            for (int k = 0; k < f.count; ++k) {
                const Generated g = f.make(rng, Scale{pass.drawn_us});
                int solved = 0;
                for (const std::string& method : METHODS) {
                    const std::string what = g.name + " #" + core::num::integer(k) + " (" + f.name + " seed " +
                                             core::num::integer(f.seed) + ", " + pass.name + ") by " + method;
                    SCOPED_TRACE(what);
                    const auto s = solve(g.model, method);
                    if (!s) continue;
                    ++solved;
                    for (const char* title : {"Bending-Moment Diagram", "Shear-Force Diagram", "Axial-Force Diagram"})
                        check_diagram(g.model, s->doc, title, what + ", " + title);
                    check_tables(g.model, *s, method, what);
                }
                EXPECT_GE(solved, 3) << g.name << " #" << k << ": too few methods took it";
            }
        }
}

// The largest value of each diagram, and the greatest and least moments of
// the final answers, are named in the same member by every method: members
// whose extremes differ by rounding alone (the two ends of a knee, a
// symmetric frame's mirror images), or print alike, tie, and a tie goes to
// the first of them.
TEST(ResidueReadBack, EveryMethodNamesTheSameMemberForTheLargestValue) {
    int answers = 0;  // final answers that name a member
    for (const Family& f : FAMILIES)
        for (const Pass& pass : PASSES) {
            const UnitsGuard guard(pass.system);
            Rng rng(f.seed);
            for (int k = 0; k < f.count; ++k) {
                const Generated g = f.make(rng, Scale{pass.drawn_us});
                const std::string what = g.name + " #" + core::num::integer(k) + " (" + f.name + " seed " +
                                         core::num::integer(f.seed) + ", " + pass.name + ")";
                const std::vector<std::string> titles{"Bending-Moment Diagram", "Shear-Force Diagram",
                                                      "Axial-Force Diagram"};
                std::map<std::string, std::map<std::string, std::string>> named;  // title -> method -> member
                for (const std::string& method : METHODS) {
                    const auto s = solve(g.model, method);
                    if (!s) continue;
                    for (const std::string& title : titles)
                        if (const auto m = largest_in(s->doc, title)) named[title][method] = *m;
                    // And the final answers' greatest and least moments.
                    static const std::regex answer("^(M_\\{max\\}\\^\\{[+-]\\}) = .*\\(member\\\\ ([A-Za-z0-9]+)\\)");
                    for (const std::string& line : s->doc.final_answers) {
                        std::smatch m;
                        if (std::regex_search(line, m, answer)) named[m[1].str()][method] = m[2].str(), ++answers;
                    }
                }
                for (const auto& [title, by] : named) {
                    std::set<std::string> members;
                    std::string list;
                    for (const auto& [method, m] : by) members.insert(m), list += method + ": " + m + "; ";
                    EXPECT_LE(members.size(), 1u) << what << ", " << title << ": " << list;
                }
            }
        }
    EXPECT_GT(answers, 0);
}

// The texts a figure draws at 620 x 330.
std::vector<std::string> drawn_texts(const Value& scene, const std::vector<std::string>& highlights) {
    auto [canvas, band] = ui_tk::figure_render::detail::render_on(
        scene, 620, 330, 1.0, highlights,
        [](int w, int h) { return std::unique_ptr<ui_tk::figure_render::Canvas>(new figure_test::RecordingCanvas(w, h)); });
    (void)band;
    std::vector<std::string> out;
    for (const figure_test::Op& op : static_cast<const figure_test::RecordingCanvas&>(*canvas).ops)
        if (op.kind == "text") out.push_back(op.text);
    return out;
}

// A gable frame on fixed feet with a hinge at its crown D (seed 31's
// first of that kind), its sideways and rafter loads `factor` times 10 kN
// and 8 kN/m.
ms::StructuralModel hinged_gable(double factor) {
    const std::vector<ms::Node> nodes{ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 4, 6), ms::Node(4, 8, 4),
                                      ms::Node(5, 8, 0)};
    const double rafter = std::hypot(4.0, 2.0);
    return ms::StructuralModel(nodes, {steel(1, 1, 2), steel(2, 2, 3, false, true), steel(3, 3, 4), steel(4, 5, 4)},
                               {ms::Support(1, "fixed"), ms::Support(5, "fixed")},
                               {ms::NodalLoad(1, 2, 10.0 * factor, 0.0)},
                               {uniform(1, 2, rafter, 8.0 * factor), uniform(2, 3, rafter, 8.0 * factor)});
}

// The figure judges a value beside the values about its member, as the
// scene does: residue that a scene carries at the hinge (a shear of
// −1.261 × 10⁻⁵ beside some 50 along the rafter, above any absolute floor
// of a millionth) gets no label, while the values of the same frame under
// loads so light that all its values are some 10⁻⁴ are labelled.
TEST(ResidueReadBack, TheFigureLabelsNoResidueButASmallMembersValues) {
    const ms::StructuralModel model = hinged_gable(1.0);
    const auto s = solve(model, "moment_distribution");
    ASSERT_TRUE(s);
    const auto* st = step_titled(s->doc, "Bending-Moment Diagram");
    ASSERT_TRUE(st && st->figure);
    Value scene = st->figure->scene.value();
    const std::string residue = "\u22121.261 \u00d7 10\u207b\u2075";
    bool injected = false;
    for (Value& entry : scene[K::DIAGRAM][K::MEMBERS].as_list()) {
        if (text(field(entry, K::MEMBER)) != "CD") continue;  // the rafter released at D
        for (Value& l : entry[K::LABELS].as_list())
            if (field(l, K::X).as_number() > 1.0 && field(l, K::VALUE).as_number() == 0.0) {
                l[K::VALUE] = Value(-1.261e-5);
                l[K::TEXT] = Value(residue);
                injected = true;
            }
    }
    ASSERT_TRUE(injected) << "the rafter's hinge end carries a label of 0";
    for (const std::string& t : drawn_texts(scene, st->figure->highlights)) EXPECT_NE(t, residue);

    // The same frame under loads a hundred-thousandth of those: every value
    // is that small, and each is drawn.
    const ms::StructuralModel tiny = hinged_gable(1e-5);
    const auto small = solve(tiny, "moment_distribution");
    ASSERT_TRUE(small);
    const auto* sst = step_titled(small->doc, "Bending-Moment Diagram");
    ASSERT_TRUE(sst && sst->figure);
    const std::vector<std::string> texts = drawn_texts(sst->figure->scene.value(), sst->figure->highlights);
    int small_values = 0;
    for (const std::string& t : texts)
        if (t.find("\u00d7 10\u207b") != std::string::npos) ++small_values;
    EXPECT_GE(small_values, 4) << "the knees' and feet's moments of the lightly loaded frame";
}

// A genuinely small structure keeps its values everywhere: the frame under
// loads a hundred-thousandth of the usual prints its moments, shears,
// translations and rotations (some 10⁻⁴ kN·m, 10⁻⁵ mm and 10⁻⁸ rad) in its
// diagram, its tables and its largest value, by every method, wherever the
// frame of full loads prints them.
TEST(ResidueReadBack, ATinyLoadsValuesStillPrint) {
    namespace rt = ui_tk::result_tables;
    const ms::StructuralModel full = hinged_gable(1.0), tiny = hinged_gable(1e-5);
    for (const std::string& method : METHODS) {
        SCOPED_TRACE(method);
        const auto a = solve(full, method);
        const auto b = solve(tiny, method);
        if (!a) continue;
        ASSERT_TRUE(b);
        const auto* sa = step_titled(a->doc, "Bending-Moment Diagram");
        const auto* sb = step_titled(b->doc, "Bending-Moment Diagram");
        ASSERT_TRUE(sa && sb);
        // Each value the full frame's diagram marks, a ten-millionth of it
        // on the light one (to the figures printed), zeros at the same places.
        const Value* da = sa->figure->scene.find(K::DIAGRAM);
        const Value* db = sb->figure->scene.find(K::DIAGRAM);
        ASSERT_TRUE(da && db);
        const auto& ma = field(*da, K::MEMBERS).as_list();
        const auto& mb = field(*db, K::MEMBERS).as_list();
        ASSERT_EQ(ma.size(), mb.size());
        for (std::size_t k = 0; k < ma.size(); ++k) {
            const auto& la = field(ma[k], K::LABELS).as_list();
            const auto& lb = field(mb[k], K::LABELS).as_list();
            ASSERT_EQ(la.size(), lb.size()) << text(field(ma[k], K::MEMBER));
            for (std::size_t n = 0; n < la.size(); ++n) {
                const std::string ta = text(field(la[n], K::TEXT)), tb = text(field(lb[n], K::TEXT));
                const double va = solution::numbers::read_back(ta).value, vb = solution::numbers::read_back(tb).value;
                EXPECT_EQ(va == 0.0, vb == 0.0) << text(field(ma[k], K::MEMBER)) << ": " << ta << " / " << tb;
                if (std::abs(va) > 0.1) {
                    EXPECT_NEAR(vb / va, 1e-5, 1e-7) << text(field(ma[k], K::MEMBER)) << ": " << ta << " / " << tb;
                }
            }
        }
        const std::optional<std::string> name_a = largest_in(a->doc, "Bending-Moment Diagram");
        EXPECT_TRUE(name_a);
        EXPECT_EQ(largest_in(b->doc, "Bending-Moment Diagram"), name_a);
        // The tables: every moment and shear cell and translation the full
        // frame gives other than 0 is not 0 on the light one either.
        const auto ta = rt::tables(full, a->result, &a->cls);
        const auto tb = rt::tables(tiny, b->result, &b->cls);
        ASSERT_EQ(ta.size(), tb.size());
        for (std::size_t t = 0; t < ta.size(); ++t) {
            if (ta[t].title != "Moment" && ta[t].title != "Shear" && ta[t].title != "Displacements") continue;
            ASSERT_EQ(ta[t].rows.size(), tb[t].rows.size());
            for (std::size_t r = 0; r < ta[t].rows.size(); ++r) {
                const std::size_t c0 = ta[t].title == "Displacements" ? 1 : 4, c1 = ta[t].title == "Displacements" ? 3 : 4;
                for (std::size_t c = c0; c <= c1; ++c) {
                    const auto va = rt::_number(ta[t].rows[r][c]), vb = rt::_number(tb[t].rows[r][c]);
                    ASSERT_TRUE(va && vb) << ta[t].title;
                    // (A rotation below 10⁻⁹ rad is below any text's floor.)
                    if (c == 3 && std::abs(*va) < 1e-3) continue;
                    EXPECT_EQ(*va == 0.0, *vb == 0.0)
                        << ta[t].title << " " << ta[t].rows[r][0] << ": " << ta[t].rows[r][c] << " / " << tb[t].rows[r][c];
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The worked solution's own tables

// A cantilever of one or two members fixed at its left end (its right end
// now and then propped on a roller), a load at the tip or a uniform load
// along it.
Generated cantilever(Rng& rng, const Scale& s) {
    const bool propped = chance(rng, 0.4);
    const int parts = pick(rng, 1, 2);
    const int each = s.us ? one_of(rng, std::vector<int>{6, 8, 10}) : pick(rng, 2, 4);
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    std::vector<ms::Member> members;
    for (int k = 0; k < parts; ++k) {
        nodes.emplace_back(k + 2, s.length(each * (k + 1)), 0.0);
        members.push_back(steel(k + 1, k + 1, k + 2));
    }
    std::vector<ms::Support> supports{ms::Support(1, "fixed")};
    if (propped) supports.emplace_back(parts + 1, "roller");
    std::vector<ms::NodalLoad> joint_loads;
    std::vector<ms::MemberLoad> loads;
    if (propped || chance(rng, 0.5)) {
        for (int k = 0; k < parts; ++k)
            loads.push_back(uniform(k + 1, k + 1, s.length(each), s.intensity(s.us ? 1.0 : 10.0)));
    } else {
        joint_loads.emplace_back(1, parts + 1, 0.0, -s.force(s.us ? 5 : 20));
    }
    return {std::string(propped ? "propped cantilever" : "cantilever") + " of " + core::num::integer(parts) +
                " member(s)",
            ms::StructuralModel(nodes, members, supports, joint_loads, loads)};
}

// A simple span carried on beyond its roller, a uniform load on the span
// and a load at the tip (or the tip alone).
Generated overhang_beam(Rng& rng, const Scale& s) {
    const int span = s.us ? one_of(rng, std::vector<int>{12, 16, 20}) : pick(rng, 4, 8);
    const int tip = s.us ? one_of(rng, std::vector<int>{4, 6}) : pick(rng, 1, 2);
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0), ms::Node(2, s.length(span), 0.0),
                                ms::Node(3, s.length(span + tip), 0.0)};
    std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3)};
    std::vector<ms::MemberLoad> loads;
    if (chance(rng, 0.7)) loads.push_back(uniform(1, 1, s.length(span), s.intensity(s.us ? 1.0 : 10.0)));
    return {"overhang beam",
            ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                {ms::NodalLoad(1, 3, 0.0, -s.force(s.us ? 2 : 10))}, loads)};
}

// The numbers a table cell prints, in either exponent form.
std::vector<double> numbers_in(const std::string& cell) {
    static const std::regex number(
        "(?:\u2212|-)?[0-9]+(?:\\.[0-9]+)?(?: \\\\times 10\\^\\{(?:\u2212|-)?[0-9]+\\}| \u00d7 10(?:\u207b|\u2070|"
        "\u00b9|\u00b2|\u00b3|\u2074|\u2075|\u2076|\u2077|\u2078|\u2079)+)?");
    std::vector<double> out;
    for (std::sregex_iterator it(cell.begin(), cell.end(), number), end; it != end; ++it) {
        try {
            out.push_back(solution::numbers::read_back(it->str()).value);
        } catch (const std::exception&) {
        }
    }
    return out;
}

// No cell of a table prints residue: a value at most a millionth of the
// largest of its column.  (A deflection table's greatest value near a joint
// may be far smaller than the beam's peak and still true: the rise of an
// overhang beside a knee that turns a little, second order in that turn, is
// 6.157 × 10⁻⁷ in beside 0.58 in, the same to four figures by every method,
// as a residue would not be.)
void check_table(const Value& table, const std::string& what) {
    const Value& rows = field(table, "rows");
    if (!rows.is_list()) return;
    std::map<std::size_t, double> size;
    for (const Value& row : rows.as_list())
        for (std::size_t c = 0; row.is_list() && c < row.as_list().size(); ++c)
            for (const double v : numbers_in(text(row.as_list()[c]))) size[c] = std::max(size[c], std::abs(v));
    for (const Value& row : rows.as_list()) {
        if (!row.is_list()) continue;
        std::string line;
        for (const Value& c : row.as_list()) line += text(c) + " | ";
        for (std::size_t c = 0; c < row.as_list().size(); ++c)
            for (const double v : numbers_in(text(row.as_list()[c])))
                if (v != 0.0 && std::abs(v) <= solution::numbers::BESIDE * size[c])
                    ADD_FAILURE() << what << ": " << text(field(table, "title")) << text(field(table, "caption"))
                                  << " row " << line << " prints " << v << " beside " << size[c];
    }
}

const std::vector<std::string> DEFLECTION_METHODS{"double_integration", "moment_area", "conjugate_beam", "unit_load",
                                                  "castigliano_deflection"};

// Overhangs, cantilevers, propped cantilevers and continuous beams, by each
// primary method and each deflection method, in both unit systems and in
// SI shown in US units: the worked solution's displacement, member-end and
// unknowns tables and its final tables (the deflection table's greatest
// and least values among them) print no residue.
TEST(ResidueReadBack, TheWorkedSolutionsTablesPrintNoResidue) {
    const std::vector<Family> families{{"overhang", overhang_beam, 41, 6}, {"cantilever", cantilever, 42, 8},
                                       {"beam", beam, 33, 12}, {"gable", gable, 31, 10}, {"portal", portal, 32, 10}};
    int deflection_tables = 0;
    for (const Family& f : families)
        for (const Pass& pass : PASSES) {
            const UnitsGuard guard(pass.system);
            Rng rng(f.seed);
            for (int k = 0; k < f.count; ++k) {
                const Generated g = f.make(rng, Scale{pass.drawn_us});
                const auto cls = engine::classify(g.model);
                ASSERT_TRUE(cls) << g.name;
                std::vector<std::pair<std::string, std::optional<std::string>>> runs;
                for (const std::string& d : DEFLECTION_METHODS) runs.emplace_back("classical_equilibrium", d);
                for (const std::string& m : METHODS) runs.emplace_back(m, std::nullopt);
                runs.emplace_back("slope_deflection", "double_integration");
                for (const auto& [primary, deflection] : runs) {
                    const std::string what = g.name + " #" + core::num::integer(k) + " (" + f.name + ", " +
                                             pass.name + ") by " + primary + (deflection ? " + " + *deflection : "");
                    AnalysisResult r;
                    try {
                        r = solver::methods::run(g.model, *cls, primary, deflection);
                    } catch (const std::exception&) {
                        continue;
                    }
                    if (!r.ok) continue;
                    const SolutionDocument doc = solution::builder::build(g.model, *cls, r, "student");
                    for (const auto& sec : doc.sections)
                        for (const auto& st : sec.steps)
                            if (st.table) check_table(*st.table, what + ", " + st.title);
                    for (const Value& t : doc.final_tables) {
                        if (text(field(t, "title")).find("Deflection") != std::string::npos) ++deflection_tables;
                        check_table(t, what);
                    }
                }
            }
        }
    EXPECT_GT(deflection_tables, 0);
}

// A beam under a load ten-millionths of the usual (deflections about
// 10⁻⁹ m) keeps its values in the worked solution's tables: every cell the
// beam of full loads prints other than 0 is other than 0 on the light one,
// by each primary and deflection method.
TEST(ResidueReadBack, ATinyLoadsWorkedSolutionTablesStillPrint) {
    const auto scaled = [](double factor) {
        return ms::StructuralModel(
            {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0)}, {steel(1, 1, 2), steel(2, 2, 3)},
            {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -10.0 * factor)},
            {uniform(1, 1, 6.0, 12.0 * factor)});
    };
    const ms::StructuralModel full = scaled(1.0), tiny = scaled(1e-7);
    const auto cls = engine::classify(full);
    ASSERT_TRUE(cls);
    std::vector<std::pair<std::string, std::optional<std::string>>> runs;
    for (const std::string& m : METHODS) runs.emplace_back(m, std::nullopt);
    for (const std::string& d : DEFLECTION_METHODS) runs.emplace_back("slope_deflection", d);
    int cells = 0;
    for (const auto& [primary, deflection] : runs) {
        const std::string what = primary + (deflection ? " + " + *deflection : "");
        AnalysisResult ra, rb;
        try {
            ra = solver::methods::run(full, *cls, primary, deflection);
            rb = solver::methods::run(tiny, *engine::classify(tiny), primary, deflection);
        } catch (const std::exception&) {
            continue;
        }
        if (!ra.ok) continue;
        ASSERT_TRUE(rb.ok) << what;
        const SolutionDocument a = solution::builder::build(full, *cls, ra, "student");
        const SolutionDocument b = solution::builder::build(tiny, *engine::classify(tiny), rb, "student");
        std::vector<std::pair<const Value*, const Value*>> tables;
        ASSERT_EQ(a.sections.size(), b.sections.size()) << what;
        for (std::size_t i = 0; i < a.sections.size(); ++i) {
            ASSERT_EQ(a.sections[i].steps.size(), b.sections[i].steps.size()) << what;
            for (std::size_t j = 0; j < a.sections[i].steps.size(); ++j)
                if (a.sections[i].steps[j].table && b.sections[i].steps[j].table)
                    tables.emplace_back(&*a.sections[i].steps[j].table, &*b.sections[i].steps[j].table);
        }
        ASSERT_EQ(a.final_tables.size(), b.final_tables.size()) << what;
        for (std::size_t i = 0; i < a.final_tables.size(); ++i) tables.emplace_back(&a.final_tables[i], &b.final_tables[i]);
        for (const auto& [ta, tb] : tables) {
            const Value& rows_a = field(*ta, "rows");
            const Value& rows_b = field(*tb, "rows");
            if (!rows_a.is_list() || !rows_b.is_list()) continue;
            const std::string title = text(field(*ta, "title")) + text(field(*ta, "caption")).substr(0, 40);
            // (A location's x is a length, the same under either load.)
            if (text(field(*ta, "title")).find("Shear") == std::string::npos &&
                text(field(*ta, "title")).find("Moment") == std::string::npos &&
                text(field(*ta, "title")).find("Deflection") == std::string::npos && ta == tb)
                continue;
            ASSERT_EQ(rows_a.as_list().size(), rows_b.as_list().size()) << what << ": " << title;
            for (std::size_t r = 0; r < rows_a.as_list().size(); ++r) {
                const auto& ca = rows_a.as_list()[r].as_list();
                const auto& cb = rows_b.as_list()[r].as_list();
                ASSERT_EQ(ca.size(), cb.size()) << what << ": " << title;
                for (std::size_t c = 0; c < ca.size(); ++c) {
                    const std::vector<double> na = numbers_in(text(ca[c])), nb = numbers_in(text(cb[c]));
                    if (na.size() != nb.size()) continue;  // (a text, not a number)
                    for (std::size_t n = 0; n < na.size(); ++n) {
                        // (A rotation of 10⁻¹⁰ rad is below any text's floor.)
                        if (std::abs(na[n]) * 1e-7 <= solution::numbers::ZERO) continue;
                        ++cells;
                        EXPECT_NE(nb[n], 0.0) << what << ": " << title << " row " << r << ": " << text(ca[c])
                                              << " / " << text(cb[c]);
                    }
                }
            }
        }
    }
    EXPECT_GT(cells, 0);
}

}  // namespace
