#include "solution/truss_sections.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/linalg.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/method_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"

namespace solution::truss_sections {

namespace sk = scene_keys;
using numbers::num;
using numbers::plain;
using schema::Equation;
using solver::methods::truss::JointEntry;
using solver::methods::truss::JointMember;

namespace {

// A known force as an equation substitutes it: with the figures of a
// coefficient, and more where fewer would read as other two decimals than
// the force's printed value (23.57496 is "23.575" at five figures, which
// reads as 23.58 beside the 23.57 the step before printed).
std::string known_force(double v, int digits, CoefTexts& texts) {
    const std::string printed = numbers::plain(v, 2);
    for (int d = digits; d < 15; ++d) {
        std::string t = texts(v, 2, d);
        if (numbers::plain(numbers::read_back(t).value, 2) == printed) return t;
    }
    return texts(v, 2, 15);
}

}  // namespace

std::string CoefTexts::operator()(double v, int decimals, int digits) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (const Entry& e : entries_) {
        if (e.bits == bits && e.decimals == decimals && e.digits == digits) return e.text;
    }
    entries_.push_back({bits, decimals, digits, numbers::coef(v, decimals, digits)});
    return entries_.back().text;
}

namespace {

// The text of one equation with the unknowns' symbols and, unless
// `symbolic_only`, that with the known forces put in; each coefficient is
// formatted once for both.
struct EquationTexts {
    std::string symbolic, substituted;
};

EquationTexts equation_texts(const std::vector<Term>& terms, double ext, int digits, bool symbolic_only,
                             CoefTexts& texts) {
    EquationTexts out;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const Term& t = terms[k];
        const bool unit = std::abs(std::abs(t.coef) - 1.0) <= 1e-9;
        const std::string coef = unit ? std::string() : texts(std::abs(t.coef), 3, digits);
        const bool negative = t.coef < 0.0;
        const char* sign = k == 0 ? (negative ? "-" : "") : (negative ? " - " : " + ");
        out.symbolic += sign;
        out.symbolic += coef;
        out.symbolic += t.symbol;
        if (symbolic_only) continue;
        out.substituted += sign;
        out.substituted += coef;
        if (t.value) {
            out.substituted += "(";
            out.substituted += known_force(*t.value, digits, texts);
            out.substituted += ")";
        } else {
            out.substituted += t.symbol;
        }
    }
    std::optional<std::string> signed_ext, size_ext;
    const auto finish = [&](std::string& text) {
        if (std::abs(ext) > 1e-12) {
            if (text.empty()) {
                if (!signed_ext) signed_ext = texts(ext, 2, digits);
                text += *signed_ext;
            } else {
                if (!size_ext) size_ext = texts(std::abs(ext), 2, digits);
                text += ext > 0.0 ? " + " : " - ";
                text += *size_ext;
            }
        }
        if (text.empty()) text = "0";
        text += " = 0";
    };
    finish(out.symbolic);
    if (!symbolic_only) finish(out.substituted);
    return out;
}

}  // namespace

std::string eq_text(const std::vector<Term>& terms, double ext, bool symbolic, int digits) {
    CoefTexts coefs;
    EquationTexts texts = equation_texts(terms, ext, digits, symbolic, coefs);
    return symbolic ? std::move(texts.symbolic) : std::move(texts.substituted);
}

std::vector<Equation> balance(const std::vector<Term>& terms, double ext, int digits, CoefTexts* texts) {
    bool any_known = false;
    bool any_unknown = false;
    for (const Term& t : terms) {
        (t.value ? any_known : any_unknown) = true;
    }
    CoefTexts own;
    EquationTexts made = equation_texts(terms, ext, digits, false, texts != nullptr ? *texts : own);
    std::vector<Equation> lines;
    if (any_known) lines.push_back(Equation{std::move(made.symbolic), std::nullopt, "substituted"});
    std::string put_in = std::move(made.substituted);
    if (!any_unknown) put_in += "\\quad \\mathrm{(check)}";
    lines.push_back(Equation{std::move(put_in), std::nullopt, "substituted"});
    return lines;
}

int joint_digits(const std::vector<std::vector<Term>>& axes, const std::vector<double>& ext,
                 const core::OrderedMap<std::string, double>& solved, CoefTexts* texts) {
    CoefTexts own;
    CoefTexts& coef = texts != nullptr ? *texts : own;
    const std::vector<std::string> unknowns = solved.keys();
    std::vector<double> exact, printed, half;
    exact.reserve(solved.size());
    printed.reserve(solved.size());
    half.reserve(solved.size());
    for (const auto& [symbol, force] : solved) {
        const numbers::ReadBack shown = numbers::read_back(num(force));
        exact.push_back(force);
        printed.push_back(shown.value);
        half.push_back(shown.half_unit);
    }
    const auto index_of = [&](const std::string& symbol) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < unknowns.size(); ++k) {
            if (unknowns[k] == symbol) return k;
        }
        return std::nullopt;
    };
    const auto read = [](const std::string& text) { return numbers::read_back(text).value; };
    // The rows that hold an unknown, as printed with `digits` figures.
    const auto rows = [&](int digits) {
        std::vector<std::pair<std::vector<double>, double>> out;
        out.reserve(std::min(axes.size(), ext.size()));
        for (std::size_t a = 0; a < axes.size() && a < ext.size(); ++a) {
            std::vector<double> row(unknowns.size(), 0.0);
            double rhs = std::abs(ext[a]) > 1e-12 ? -read(coef(ext[a], 2, digits)) : 0.0;
            bool any = false;
            for (const Term& t : axes[a]) {
                const bool unit = std::abs(std::abs(t.coef) - 1.0) <= 1e-9;
                const double c = unit ? (t.coef < 0.0 ? -1.0 : 1.0)
                                      : (t.coef < 0.0 ? -1.0 : 1.0) * read(coef(std::abs(t.coef), 3, digits));
                if (t.value) {
                    rhs -= c * read(coef(*t.value, 2, digits));
                } else if (const auto k = index_of(t.symbol)) {
                    row[*k] += c;
                    any = true;
                }
            }
            if (any) out.emplace_back(std::move(row), rhs);
        }
        return out;
    };
    const auto holds = [&](int digits) {
        auto rs = rows(digits);
        if (rs.size() == unknowns.size()) {
            std::vector<std::vector<double>> a;
            std::vector<double> b;
            a.reserve(rs.size());
            b.reserve(rs.size());
            for (auto& [row, rhs] : rs) {
                a.push_back(std::move(row));
                b.push_back(rhs);
            }
            return numbers::solves_to(a, b, exact, printed, half);
        }
        // More rows than unknowns: each row that holds one unknown alone
        // must give it.
        for (const auto& [row, rhs] : rs) {
            std::size_t count = 0, at = 0;
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (row[k] != 0.0) {
                    ++count;
                    at = k;
                }
            }
            if (count != 1) continue;
            if (!numbers::solves_to({{row[at]}}, {rhs}, {exact[at]}, {printed[at]}, {half[at]})) return false;
        }
        return true;
    };
    if (unknowns.empty()) return numbers::COEF_DIGITS;
    for (int digits = numbers::COEF_DIGITS; digits < 15; ++digits) {
        if (holds(digits)) return digits;
    }
    return 15;
}

std::vector<std::string> angle_items(const std::vector<JointMember>& members,
                                     const labels::Labels& labels) {
    std::vector<std::string> out;
    for (const JointMember& m : members) {
        out.push_back(labels.m(m.member) + " at " + plain(m.angle_deg, 1) + "\u00B0");
    }
    return out;
}

std::vector<std::string> member_names(const std::vector<int>& ids, const labels::Labels& labels) {
    std::vector<std::string> out;
    for (int id : ids) out.push_back(labels.m(id));
    return out;
}

std::vector<std::string> kept_joint_names(const std::vector<int>& side,
                                          const labels::Labels& labels) {
    std::vector<std::string> out;
    for (int id : std::set<int>(side.begin(), side.end())) out.push_back(labels.n(id));
    return out;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += separator;
        out += items[k];
    }
    return out;
}

namespace {

core::Value pair_value(double a, double b) { return core::Value(core::Value::List{a, b}); }

core::Value force_entry(double ux, double uy, std::string text, std::string_view kind) {
    core::Value::Map m;
    m.reserve(3);
    m.insert_or_assign(sk::VEC, pair_value(ux, uy));
    m.insert_or_assign(sk::TEXT, core::Value(std::move(text)));
    m.insert_or_assign(sk::KIND, core::Value(kind));
    return core::Value(std::move(m));
}

// A force magnitude as figure text, in the display system ("12.00 kN").
std::string kn(double magnitude) { return numbers::qt(magnitude, "force"); }

// A load symbol as figure text: braces and underscores dropped (P_{1} → P1).
std::string bare(const std::string& symbol) {
    std::string out;
    for (char ch : symbol) {
        if (ch != '{' && ch != '}' && ch != '_') out += ch;
    }
    return out;
}

}  // namespace

schema::FigureScene joint_scene(const builder::Ctx& ctx, const JointEntry& info,
                        const core::OrderedMap<int, double>* known) {
    const int joint = info.joint;
    core::Value::List forces;

    // Joint loads grouped by direction (to six decimals), in order of first
    // appearance.
    struct Group {
        double ux;
        double uy;
        std::vector<std::string> names;
        double magnitude;
    };
    std::vector<Group> groups;
    double rx = info.load.first;
    double ry = info.load.second;
    for (const auto& ld : ctx.model.nodal_loads()) {
        if (ld.node() != joint) continue;
        if (std::abs(ld.fx()) <= 1e-12 && std::abs(ld.fy()) <= 1e-12) continue;
        const double m = std::sqrt(ld.fx() * ld.fx() + ld.fy() * ld.fy());
        const double ux = core::num::round_to(ld.fx() / m, 6);
        const double uy = core::num::round_to(ld.fy() / m, 6);
        const equations::LoadKey key{"n", ld.id()};
        const std::string name = ctx.lbl.contains(key) ? bare(ctx.lbl.at(key)) : "P";
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.ux == ux && g.uy == uy; });
        if (it == groups.end()) {
            groups.push_back(Group{ux, uy, {}, 0.0});
            it = groups.end() - 1;
        }
        it->names.push_back(name);
        it->magnitude += m;
        rx -= ld.fx();
        ry -= ld.fy();
    }
    for (const Group& g : groups) {
        forces.push_back(
            force_entry(g.ux, g.uy, join(g.names, " + ") + " = " + kn(g.magnitude), sk::KIND_LOAD));
    }
    // What no joint load names: loads carried to the joint from between
    // joints.
    if (std::abs(rx) > 1e-6) {
        forces.push_back(force_entry(rx > 0.0 ? 1.0 : -1.0, 0.0, kn(std::abs(rx)), sk::KIND_LOAD));
    }
    if (std::abs(ry) > 1e-6) {
        forces.push_back(force_entry(0.0, ry > 0.0 ? 1.0 : -1.0, kn(std::abs(ry)), sk::KIND_LOAD));
    }
    for (const auto& r : ctx.result.reactions) {
        if (r.node != joint || r.component == "Mz" || std::abs(r.value) <= 1e-9) continue;
        const double a = core::radians(r.line_deg());
        const double s = r.value > 0.0 ? 1.0 : -1.0;
        const std::string symbol = ctx.labels.reaction_text(r.node, r.component, r.direction_deg());
        forces.push_back(force_entry(s * std::cos(a), s * std::sin(a),
                                     symbol + " = " + kn(std::abs(r.value)), sk::KIND_REACTION));
    }

    std::map<int, std::string> styles;
    for (const int id : info.unknowns) styles[id] = sk::STYLE_HIGHLIGHT;

    core::Value::List members;
    members.reserve(info.members.size());
    for (const JointMember& jm : info.members) {
        core::Value::Map e;
        e.reserve(5);
        e.insert_or_assign(sk::MEMBER, core::Value(ctx.labels.m(jm.member)));
        e.insert_or_assign(sk::ANGLE_DEG, core::Value(jm.angle_deg));
        e.insert_or_assign(sk::KNOWN, jm.known ? core::Value(*jm.known) : core::Value());
        const bool has = known != nullptr && known->contains(jm.member);
        e.insert_or_assign(sk::VALUE, has ? core::Value(known->at(jm.member)) : core::Value());
        if (has) {
            const double v = known->at(jm.member);
            e.insert_or_assign(sk::TEXT, core::Value(std::abs(v) <= 1e-9 ? std::string("0")
                                                                          : kn(std::abs(v)) + (v > 0.0 ? " (T)" : " (C)")));
        }
        members.emplace_back(std::move(e));
    }
    core::Value::Map record;
    record.reserve(3);
    record.insert_or_assign(sk::NODE, core::Value(ctx.labels.n(joint)));
    record.insert_or_assign(sk::MEMBERS, core::Value(std::move(members)));
    record.insert_or_assign(sk::JOINT_FORCES, core::Value(std::move(forces)));

    scenes::SceneOptions opts;
    opts.loads = true;
    opts.reactions = ctx.result.reactions;
    opts.dims = false;
    opts.styles = std::move(styles);
    opts.other_style = sk::STYLE_FADED;
    opts.extra.insert_or_assign(sk::JOINT, core::Value(std::move(record)));
    return ctx.scene(std::move(opts));
}

}  // namespace solution::truss_sections

// ---------------------------------------------------------------------------
// The truss method sections of the dispatch table

namespace solution::method_sections {

namespace ts = truss_sections;
namespace tr = solver::methods::truss;
using numbers::num;
using numbers::plain;
using numbers::q;
using schema::Equation;
using schema::Section;
using schema::Step;

namespace {

std::string heading(int number, std::string_view title) {
    return "STEP " + core::num::integer(number) + " \u2014 " + std::string(title);
}

// A member force as the derivation writes it: the solver's value, signed,
// in the display system.
std::string signed_force(double value) {
    return num(units::to_display(value, "force")) + "\\ " + numbers::unit("force");
}

double force_shown(double value) { return units::to_display(value, "force"); }

std::string symbol(const labels::Labels& labels, int member) {
    return "F_{" + labels.m(member) + "}";
}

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
// the point in the model's axes and the display length unit.
std::string moment_centre(const builder::Ctx& ctx, const std::pair<double, double>& at,
                          const std::string& members) {
    if (const auto letter = joint_at(ctx, at))
        return "joint " + *letter + ", where members " + members + " meet,";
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
        const std::string body = symbol(ctx.labels, eq.target) + "(" + r + ")";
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
        const std::string body = num(std::abs(c), digits) + symbol(ctx.labels, eq.target);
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
        unknowns.push_back(eqs::Unknown{key, symbol(ctx.labels, id), near, "N", a.x(), a.y(),
                                        (b.x() - a.x()) / L, (b.y() - a.y()) / L});
        out.keys.push_back(key);
        out.symbols.insert_or_assign(key, symbol(ctx.labels, id));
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
            at_joint.push_back(eqs::Unknown{bar_key(m.id()), symbol(ctx.labels, m.id()), cj.joint,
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
                                      scenes::plain_sym(symbol(ctx.labels, member)) + ".");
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
            st.answer = symbol(ctx.labels, k.member_of.at(key)) + " = " +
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
            answers.push_back(symbol(ctx.labels, k.member_of.at(two[c])) + " = " +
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

// The step of one joint solved by itself: its two sums with the known
// forces put in, written with as many figures as solving them, as printed,
// takes to give the forces printed under them; `known` gains the joint's
// forces.
Step joint_step(builder::Ctx& ctx, const tr::JointEntry& e, core::OrderedMap<int, double>& known,
                bool figures) {
    const labels::Labels& labels = ctx.labels;
    const std::string letter = labels.n(e.joint);
    std::vector<ts::Term> xs;
    std::vector<ts::Term> ys;
    for (const tr::JointMember& m : e.members) {
        // The joint's equations read in the display system.
        std::optional<double> value;
        if (known.contains(m.member)) value = force_shown(known.at(m.member));
        if (std::abs(m.c) > 1e-12) xs.push_back({m.c, symbol(labels, m.member), value});
        if (std::abs(m.s) > 1e-12) ys.push_back({m.s, symbol(labels, m.member), value});
    }
    Step st;
    st.title = "Joint " + letter;
    // The lines are written with as many figures as solving them, as
    // printed, takes to give the forces printed under them.
    const double ext_x = force_shown(e.load.first + e.reaction.first);
    const double ext_y = force_shown(e.load.second + e.reaction.second);
    core::OrderedMap<std::string, double> solved;
    for (const auto& [member, force] : e.solution) solved.insert_or_assign(symbol(labels, member), force_shown(force));
    ts::CoefTexts texts;
    const int digits = ts::joint_digits({xs, ys}, {ext_x, ext_y}, solved, &texts);
    st.equations.push_back(Equation{"\\sum F_x = 0", ctx.n(), "governing"});
    for (Equation& line : ts::balance(xs, ext_x, digits, &texts)) st.equations.push_back(std::move(line));
    st.equations.push_back(Equation{"\\sum F_y = 0", ctx.n(), "governing"});
    for (Equation& line : ts::balance(ys, ext_y, digits, &texts)) st.equations.push_back(std::move(line));

    // The forces found before this joint that its figure reads: those
    // of its own members.
    core::OrderedMap<int, double> before;
    for (const tr::JointMember& m : e.members) {
        if (known.contains(m.member)) before.insert_or_assign(m.member, known.at(m.member));
    }
    for (const auto& [member, force] : e.solution) {
        known.insert_or_assign(member, force);
        const std::string mark = force > 1e-9    ? "(T)"
                                 : force < -1e-9 ? "(C)"
                                                 : "\\mathrm{(zero\\ force)}";
        st.equations.push_back(Equation{symbol(labels, member) + " = " + signed_force(force) +
                                            "\\ \\Rightarrow\\ " + q(std::abs(force), "force") +
                                            "\\ " + mark,
                                        std::nullopt, "result"});
    }

    const std::vector<std::string> unknowns = ts::member_names(e.unknowns, labels);
    const std::string count =
        unknowns.size() == 1 ? std::string("one unknown force")
                             : core::num::integer(static_cast<std::int64_t>(unknowns.size())) +
                                   " unknown forces";
    st.explanation = "Joint " + letter + " has " + count + " (" + ts::join(unknowns, ", ") +
                     "). Each unknown is drawn as tension, pulling away from the joint; a "
                     "negative answer means compression. Member angles from +x: " +
                     ts::join(ts::angle_items(e.members, labels), ", ") + ".";
    if (figures) {
        st.figure = ctx.fig("joint_fbd", ts::joint_scene(ctx, e, &before),
                            "Free-body diagram of joint " + letter + ".");
        // The joint's own reactions, drawn with their values, stated
        // beside it (the equations may carry them summed with a load).
        core::Value::List own;
        if (const core::Value* drawn = st.figure->scene.find(scene_keys::REACTIONS); drawn && drawn->is_list())
            for (const core::Value& r : drawn->as_list())
                if (const core::Value* node = r.find(scene_keys::NODE); node && node->is_text() && node->as_text() == letter)
                    own.push_back(r);
        if (const std::string text = scenes::reactions_drawn_text(core::Value(std::move(own))); !text.empty())
            st.explanation += " " + text;
    }
    return st;
}

}  // namespace

std::vector<Section> joints_sections(builder::Ctx& ctx, int start) {
    const tr::JointsRecord rec = tr::JointsRecord::from_value(ctx.result.record);
    const labels::Labels& labels = ctx.labels;
    const bool figures = ctx.mode != "compact";

    std::vector<Section> secs{builder::reactions_by_equilibrium(ctx, start)};

    // Zero-force members.
    Section zero{"zero_force", heading(start + 1, "Zero-Force Members"), {}};
    core::OrderedMap<int, double> known;
    for (const tr::ZeroForceEntry& z : rec.zero_force) {
        const std::string name = labels.m(z.member);
        Step st;
        st.title = "Zero-force member " + name;
        if (z.rule == 1) {
            st.explanation = "Joint " + labels.n(z.joint) +
                             " has only two non-collinear members and no external load or "
                             "reaction. Therefore member " +
                             name + " is a zero-force member.";
        } else {
            st.explanation = "At joint " + labels.n(z.joint) + ", members " +
                             labels.m(z.collinear->first) + " and " +
                             labels.m(z.collinear->second) +
                             " are collinear and no external load or reaction acts. Therefore "
                             "member " +
                             name + " is a zero-force member.";
        }
        if (figures) {
            scenes::SceneOptions opts;
            opts.dims = false;
            opts.styles[z.member] = scene_keys::STYLE_HIGHLIGHT;
            st.figure = ctx.fig("structure", ctx.scene(std::move(opts)), "Zero-force member " + name + ".");
        }
        zero.steps.push_back(std::move(st));
        known.insert_or_assign(z.member, 0.0);
    }
    if (rec.zero_force.empty()) {
        zero.steps.push_back(Step{"Zero-force members",
                                  "No joint satisfies the zero-force member rules, so every "
                                  "member may carry force."});
    }
    secs.push_back(std::move(zero));

    // Joint by joint.
    Section joints{"joints", heading(start + 2, "Method of Joints"), {}};
    for (const tr::JointEntry& e : rec.sequence) {
        joints.steps.push_back(joint_step(ctx, e, known, figures));
    }
    if (!rec.simultaneous.empty()) {
        Step st;
        st.title = "Remaining members";
        st.explanation =
            "No remaining joint has only two unknown forces, so the remaining joint equations are "
            "solved together as one system for " +
            ts::join(ts::member_names(rec.simultaneous, labels), ", ") + ".";
        for (int member : rec.simultaneous) {
            st.equations.push_back(
                Equation{symbol(labels, member) + " = " + signed_force(ctx.result.axial.at(member)),
                         std::nullopt, "result"});
        }
        joints.steps.push_back(std::move(st));
    }
    secs.push_back(std::move(joints));
    return secs;
}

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

    std::vector<Section> secs{builder::reactions_by_equilibrium(ctx, start)};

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
    opts.dims = false;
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

    Section section{"sections", heading(start + 1, "Method of Sections"), {}};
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
                moment_centre(ctx, *eq.about, ts::join(ts::member_names(eq.others, labels), " and ")) +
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
            Equation{symbol(labels, eq.target) + " = " + signed_force(v), std::nullopt, "result"});
        st.answer = symbol(labels, eq.target) + " = " + q(std::abs(v), "force") + "\\ " + mark;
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
        Section remaining{"remaining", heading(start + 2, "Remaining Members"), {}};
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
                st.equations.push_back(Equation{symbol(labels, member) + " = " +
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

std::vector<Section> tension_sections(builder::Ctx& ctx, int start) {
    std::vector<Section> secs{builder::reactions_by_equilibrium(ctx, start)};
    const std::vector<tr::TensionRow> table =
        tr::TensionRow::list_from_value(ctx.result.record.get("table"));

    // The table in the display system; t and L are multiplied to give F,
    // so they keep the figures of coefficients.
    const auto shown = [](double v, std::string_view kind) { return units::to_display(v, kind); };
    core::Value::List rows;
    for (const tr::TensionRow& r : table) {
        const std::string sense = r.N > 1e-9 ? "T" : r.N < -1e-9 ? "C" : "0";
        rows.emplace_back(core::Value::List{
            ctx.labels.m(r.member), numbers::coef_text(shown(r.dx, "length")),
            numbers::coef_text(shown(r.dy, "length")), numbers::coef_text(shown(r.L, "length")),
            numbers::coef_text(shown(r.t, "intensity"), 4), numbers::cell(r.N, "force"), sense});
    }
    core::Value::Map tab;
    tab.insert_or_assign(
        "columns", core::Value(core::Value::List{
                       "Member", numbers::column("\u0394x", "length"), numbers::column("\u0394y", "length"),
                       numbers::column("L", "length"), numbers::column("t", "intensity"),
                       numbers::column("F", "force"), "T/C"}));
    tab.insert_or_assign("rows", core::Value(std::move(rows)));
    tab.insert_or_assign("caption", core::Value("Tension coefficients and member forces."));

    Step st;
    st.title = "Tension coefficients";
    st.explanation =
        "For member ij the tension coefficient is t = F/L. The force components follow from the "
        "coordinate differences, so no angles are needed. At each joint:";
    st.equations.push_back(Equation{"\\sum t_{ij}(x_j - x_i) + P_x = 0", ctx.n(), "governing"});
    st.equations.push_back(Equation{"\\sum t_{ij}(y_j - y_i) + P_y = 0", ctx.n(), "governing"});
    st.equations.push_back(Equation{"F_{ij} = t_{ij} L_{ij}", std::nullopt, "governing"});
    st.table = core::Value(std::move(tab));
    secs.push_back(Section{
        "tension_coefficients", heading(start + 1, "Tension Coefficients"), {std::move(st)}});
    return secs;
}

std::vector<Section> eqmatrix_sections(builder::Ctx& ctx, int start) {
    std::vector<Section> secs{builder::reactions_by_equilibrium(ctx, start)};
    const auto& model = ctx.model;
    const labels::Labels& labels = ctx.labels;

    // The known forces at each joint: its reactions (found above) and its
    // loads, those between joints carried to the joints as the truss
    // methods carry them.
    model::structure::ModelPtr condensed;
    if (solver::truss_member_loads::has_member_loads(model)) {
        condensed = solver::truss_member_loads::condense(model).first;
    }
    const auto& loaded = condensed ? *condensed : model;
    const auto known = [&](int joint, bool along_x) {
        double sum = 0.0;
        for (const auto& r : ctx.result.reactions) {
            if (r.node != joint || r.component == "Mz") continue;
            const double a = core::radians(r.line_deg());
            if (along_x && r.component != "Ry") sum += r.value * std::cos(a);
            if (!along_x && r.component != "Rx") sum += r.value * std::sin(a);
        }
        for (const auto& ld : loaded.nodal_loads()) {
            if (ld.node() == joint) sum += along_x ? ld.fx() : ld.fy();
        }
        return force_shown(sum);
    };

    // The system [A]{F} = -{P}, one row a joint's direction: its direction
    // cosines and its known force.  It is printed with the figures that make
    // it, solved with its printed numbers, give the printed forces.
    struct Row {
        int joint = 0;
        bool along_x = true;
        std::vector<double> cosines;  // one a member, in model order
        double known = 0.0;
    };
    std::vector<int> member_ids;
    std::map<int, std::size_t> column_of;
    for (const auto& m : model.members()) {
        column_of.emplace(m.id(), member_ids.size());
        member_ids.push_back(m.id());
    }
    std::vector<Row> rows;
    for (int joint : model.used_node_ids()) {
        const auto& here = model.node(joint);
        for (const bool along_x : {true, false}) {
            Row row{joint, along_x, std::vector<double>(member_ids.size(), 0.0), 0.0};
            bool any = false;
            for (const auto& m : model.members_at(joint)) {
                const auto& far = model.node(m.i() == joint ? m.j() : m.i());
                const double dx = far.x() - here.x();
                const double dy = far.y() - here.y();
                const double L = std::sqrt(dx * dx + dy * dy);
                if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
                const double c = (along_x ? dx : dy) / L;
                if (std::abs(c) > 1e-12) {
                    row.cosines[column_of.at(m.id())] += c;
                    any = true;
                }
            }
            if (!any) continue;
            row.known = known(joint, along_x);
            rows.push_back(std::move(row));
        }
    }
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    for (const Row& row : rows) {
        a.push_back(row.cosines);
        b.push_back(-row.known);
    }
    std::vector<double> printed;
    std::vector<double> halves;
    for (const int id : member_ids) {
        const numbers::ReadBack r = numbers::read_back(num(force_shown(ctx.result.axial.at(id))));
        printed.push_back(r.value);
        halves.push_back(r.half_unit);
    }
    const int digits = numbers::consistent_system_digits(
        a, b, printed, halves,
        [](double v, int d) { return numbers::read_back(numbers::coef(v, 3, d)).value; },
        [](double v, int d) { return numbers::read_back(numbers::coef(v, 2, d)).value; });

    std::vector<Equation> joint_lines;
    for (const Row& row : rows) {
        std::string terms;
        for (std::size_t k = 0; k < member_ids.size(); ++k) {
            if (row.cosines[k] == 0.0) continue;
            terms += numbers::coef_term(row.cosines[k], symbol(labels, member_ids[k]), terms.empty(), 3, digits);
        }
        const std::string p_text = numbers::coef(std::abs(row.known), 2, digits);
        if (numbers::read_back(p_text).value != 0.0) terms += (row.known < 0.0 ? " - " : " + ") + p_text;
        joint_lines.push_back(Equation{"\\mathrm{Joint\\ " + labels.n(row.joint) + "}\\ (" +
                                           (row.along_x ? "x" : "y") + "):\\ " + terms + " = 0",
                                       std::nullopt, "governing"});
    }
    std::vector<Equation> results;
    for (const auto& m : model.members()) {
        results.push_back(
            Equation{symbol(labels, m.id()) + " = " + q(ctx.result.axial.at(m.id()), "force"),
                     std::nullopt, "result"});
    }

    Step joints;
    joints.title = "Joint equations";
    joints.explanation =
        "Two equilibrium equations (\u03A3Fx = 0, \u03A3Fy = 0) are written at every joint with "
        "the member forces assumed tensile and the loads and reactions found above as numbers. "
        "Together they form [A]{F} + {P} = {0}, {P} holding the known joint forces.";
    if (ctx.mode != "compact") joints.equations = std::move(joint_lines);
    Step solution;
    solution.title = "Solution of the system";
    solution.explanation = "Solving the equations gives every member force at once.";
    solution.equations = std::move(results);
    secs.push_back(Section{"equilibrium_matrix",
                           heading(start + 1, "Equilibrium Matrix"),
                           {std::move(joints), std::move(solution)}});
    return secs;
}

}  // namespace solution::method_sections
