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
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "units.hpp"

namespace solution::truss_sections {

namespace sk = scene_keys;
using numbers::num;
using numbers::plain;
using numbers::q;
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
        if (numbers::plain(texts.value(v, 2, d), 2) == printed) return texts(v, 2, d);
    }
    return texts(v, 2, 15);
}

}  // namespace

const CoefTexts::Entry& CoefTexts::entry(double v, int decimals, int digits) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (const Entry& e : entries_) {
        if (e.bits == bits && e.decimals == decimals && e.digits == digits) return e;
    }
    std::string text = numbers::coef(v, decimals, digits);
    const double value = numbers::read_back(text).value;
    if (entries_.empty()) entries_.reserve(16);
    entries_.push_back({bits, decimals, digits, std::move(text), value});
    return entries_.back();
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
    // Room for the usual terms (a sign, a coefficient, a symbol or a force).
    out.symbolic.reserve(24 * terms.size() + 24);
    if (!symbolic_only) out.substituted.reserve(32 * terms.size() + 40);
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
    // The rows that hold an unknown, as printed with `digits` figures.
    const auto rows = [&](int digits) {
        std::vector<std::pair<std::vector<double>, double>> out;
        out.reserve(std::min(axes.size(), ext.size()));
        for (std::size_t a = 0; a < axes.size() && a < ext.size(); ++a) {
            std::vector<double> row(unknowns.size(), 0.0);
            double rhs = std::abs(ext[a]) > 1e-12 ? -coef.value(ext[a], 2, digits) : 0.0;
            bool any = false;
            for (const Term& t : axes[a]) {
                const bool unit = std::abs(std::abs(t.coef) - 1.0) <= 1e-9;
                const double c = unit ? (t.coef < 0.0 ? -1.0 : 1.0)
                                      : (t.coef < 0.0 ? -1.0 : 1.0) * coef.value(std::abs(t.coef), 3, digits);
                if (t.value) {
                    rhs -= c * coef.value(*t.value, 2, digits);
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

std::string force_symbol(const labels::Labels& labels, int member) { return "F_{" + labels.m(member) + "}"; }

double force_shown(double value) { return units::to_display(value, "force"); }

std::string signed_force(double value) {
    return core::text::concat({num(units::to_display(value, "force")), "\\ ", units::quantity("force").unit});
}

schema::Step joint_step(builder::Ctx& ctx, const JointEntry& e, core::OrderedMap<int, double>& known, bool figures) {
    const labels::Labels& labels = ctx.labels;
    const std::string letter = labels.n(e.joint);
    // Each member's symbol, made once for the joint's lines and results
    // (room for all of them, so a symbol handed out stays in place).
    std::vector<std::pair<int, std::string>> symbols;
    symbols.reserve(e.members.size() + e.solution.size());
    const auto symbol = [&](int member) -> const std::string& {
        for (const auto& [id, text] : symbols)
            if (id == member) return text;
        return symbols.emplace_back(member, force_symbol(labels, member)).second;
    };
    std::vector<std::vector<Term>> axes(2);
    std::vector<Term>& xs = axes[0];
    std::vector<Term>& ys = axes[1];
    xs.reserve(e.members.size());
    ys.reserve(e.members.size());
    for (const JointMember& m : e.members) {
        // The joint's equations read in the display system.
        std::optional<double> value;
        if (known.contains(m.member)) value = force_shown(known.at(m.member));
        if (std::abs(m.c) > 1e-12) xs.push_back({m.c, symbol(m.member), value});
        if (std::abs(m.s) > 1e-12) ys.push_back({m.s, symbol(m.member), value});
    }
    schema::Step st;
    st.title = "Joint " + letter;
    // The lines are written with as many figures as solving them, as
    // printed, takes to give the forces printed under them.
    const double ext_x = force_shown(e.load.first + e.reaction.first);
    const double ext_y = force_shown(e.load.second + e.reaction.second);
    core::OrderedMap<std::string, double> solved;
    solved.reserve(e.solution.size());
    for (const auto& [member, force] : e.solution) solved.insert_or_assign(symbol(member), force_shown(force));
    CoefTexts texts;
    const int digits = joint_digits(axes, {ext_x, ext_y}, solved, &texts);
    // Each axis's governing line and up to two more, then a line a force.
    st.equations.reserve(6 + e.solution.size());
    st.equations.push_back(Equation{"\\sum F_x = 0", ctx.n(), "governing"});
    for (Equation& line : balance(xs, ext_x, digits, &texts)) st.equations.push_back(std::move(line));
    st.equations.push_back(Equation{"\\sum F_y = 0", ctx.n(), "governing"});
    for (Equation& line : balance(ys, ext_y, digits, &texts)) st.equations.push_back(std::move(line));

    // The forces found before this joint that its figure reads: those
    // of its own members.
    core::OrderedMap<int, double> before;
    for (const JointMember& m : e.members) {
        if (known.contains(m.member)) before.insert_or_assign(m.member, known.at(m.member));
    }
    for (const auto& [member, force] : e.solution) {
        known.insert_or_assign(member, force);
        const std::string mark = force > 1e-9    ? "(T)"
                                 : force < -1e-9 ? "(C)"
                                                 : "\\mathrm{(zero\\ force)}";
        st.equations.push_back(Equation{core::text::concat({symbol(member), " = ", signed_force(force),
                                                             "\\ \\Rightarrow\\ ", q(std::abs(force), "force"),
                                                             "\\ ", mark}),
                                        std::nullopt, "result"});
    }

    const std::vector<std::string> unknowns = member_names(e.unknowns, labels);
    const std::string count =
        unknowns.size() == 1 ? std::string("one unknown force")
                             : core::num::integer(static_cast<std::int64_t>(unknowns.size())) +
                                   " unknown forces";
    st.explanation = core::text::concat({"Joint ", letter, " has ", count, " (", join(unknowns, ", "),
                                         "). Each unknown is drawn as tension, pulling away from the joint; a "
                                         "negative answer means compression. Member angles from +x: ",
                                         join(angle_items(e.members, labels), ", "), "."});
    if (figures) {
        st.figure = ctx.fig("joint_fbd", joint_scene(ctx, e, &before),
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

}  // namespace solution::truss_sections
