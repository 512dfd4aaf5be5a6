#include "solution/equations.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "solution/numbers.hpp"
#include "solver/loads.hpp"
#include "units.hpp"

namespace solution::equations {

namespace ms = model::structure;
using numbers::num;
using numbers::term;

namespace {

// A contribution takes part in an equation only above this magnitude; a
// magnitude this close to one is written without a factor.
constexpr double TINY = 1e-12;
// The constant of a presented equation is shown only above this magnitude.
constexpr double SHOWN = 1e-9;
// Polynomial coefficients below this magnitude are not typeset.
constexpr double POLY_TINY = 1e-10;

bool is_unit(double magnitude) { return std::fabs(magnitude - 1.0) < TINY; }

std::string id_text(int id) { return core::num::integer(id); }

// Every occurrence of `from` in `text` replaced by `to`, scanning left to
// right without rescanning the replacement.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// The point at distance d from end i along a member.
std::pair<double, double> point_along(const ms::StructuralModel& model, const ms::Member& member,
                                      double d) {
    const ms::Geometry g = model.geometry(member);
    const ms::Node& ni = model.node(member.i());
    return {ni.x() + d * g.c, ni.y() + d * g.s};
}

// Prefix of a signed term: nothing or "-" for the first, " + " or " - "
// for the others.
std::string sign_prefix(bool negative, bool first) {
    if (first) return negative ? "-" : "";
    return negative ? " - " : " + ";
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

double LinEq::constant() const noexcept {
    double total = 0.0;
    for (const KnownTerm& t : terms_k) total += t.value;
    return total;
}

// ---------------------------------------------------------------------------
// Load labels

LoadLabels load_labels(const ms::StructuralModel& model, const labels::Labels* /*labels*/) {
    struct Entry {
        double x;
        double y;
        LoadKey key;
    };
    std::vector<Entry> pts;
    std::vector<Entry> dist;
    std::vector<Entry> cpl;

    for (const ms::NodalLoad& load : model.nodal_loads()) {
        const ms::Node& node = model.node(load.node());
        if (std::fabs(load.fx()) > TINY || std::fabs(load.fy()) > TINY) {
            pts.push_back({node.x(), node.y(), {"n", load.id()}});
        }
        if (std::fabs(load.mz()) > TINY) cpl.push_back({node.x(), node.y(), {"nm", load.id()}});
    }
    for (const ms::MemberLoad& load : model.member_loads()) {
        const ms::Member& member = model.member(load.member());
        const auto [x, y] = point_along(model, member, load.a());
        Entry e{x, y, {"m", load.id()}};
        if (load.kind() == "point") {
            pts.push_back(std::move(e));
        } else if (load.kind() == "moment") {
            cpl.push_back(std::move(e));
        } else {
            dist.push_back(std::move(e));
        }
    }

    const bool has_support_moment =
        std::any_of(model.supports().begin(), model.supports().end(),
                    [](const ms::Support& s) { return s.kind() == ms::support_kind::FIXED; });

    LoadLabels table;
    const auto number = [&table](std::vector<Entry>& group, std::string_view letter) {
        struct Keyed {
            double rx;
            double ry;
            const Entry* entry;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(group.size());
        for (const Entry& e : group) {
            keyed.push_back({core::num::round_to(e.x, 6), core::num::round_to(e.y, 6), &e});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.rx != b.rx) return a.rx < b.rx;
            return a.ry < b.ry;
        });
        int k = 0;
        for (const Keyed& e : keyed) {
            ++k;
            std::string symbol(letter);
            symbol += "_{" + id_text(k) + "}";
            // A repeated key keeps its first position and takes the later symbol.
            table.insert_or_assign(e.entry->key, std::move(symbol));
        }
    };
    number(pts, "P");
    number(dist, "w");
    number(cpl, has_support_moment ? "C" : "M");
    return table;
}

// ---------------------------------------------------------------------------
// Known forces and reaction unknowns

std::optional<double> couple_of(const ms::StructuralModel& model, const ms::MemberLoad& load) {
    if (load.kind() == "point" || load.kind() == "moment") return std::nullopt;
    const auto [W, xc] = solver::loads::resultant(load);
    (void)xc;
    const bool no_force = std::fabs(W * load.dx()) <= TINY && std::fabs(W * load.dy()) <= TINY;
    if (!solver::loads::total_is_zero(load) && !no_force) return std::nullopt;
    // The load's moment about the middle of [a, b]: a force w·(dx, dy) per
    // metre at distance t from that point along (c, s) turns by
    // t·w·(c·dy − s·dx).
    const ms::Geometry g = model.geometry(model.member(load.member()));
    const double mid = (load.a() + load.b().value_or(load.a())) / 2.0;
    return (g.c * load.dy() - g.s * load.dx()) * solver::loads::first_moment(load, mid);
}

std::vector<Force> known_forces(const ms::StructuralModel& model, const labels::Labels* /*labels*/,
                                const LoadLabels& lbl, const std::optional<std::set<int>>& members,
                                const std::optional<std::set<int>>& nodes, bool /*resultants*/) {
    std::vector<Force> out;

    for (const ms::NodalLoad& load : model.nodal_loads()) {
        if (nodes && !nodes->contains(load.node())) continue;
        const ms::Node& node = model.node(load.node());
        const std::string key = "load:n" + id_text(load.id());
        if (std::fabs(load.fx()) > TINY || std::fabs(load.fy()) > TINY) {
            out.push_back(Force{key, lbl.get({"n", load.id()}, "P"), node.x(), node.y(), load.fx(),
                                load.fy(), 0.0});
        }
        if (std::fabs(load.mz()) > TINY) {
            out.push_back(Force{key, lbl.get({"nm", load.id()}, "M"), node.x(), node.y(), 0.0, 0.0,
                                load.mz()});
        }
    }

    for (const ms::MemberLoad& load : model.member_loads()) {
        if (members && !members->contains(load.member())) continue;
        const ms::Member& member = model.member(load.member());
        const ms::Geometry g = model.geometry(member);
        const ms::Node& ni = model.node(member.i());
        const auto at = [&](double d) { return std::pair{ni.x() + d * g.c, ni.y() + d * g.s}; };
        const std::string key = "load:m" + id_text(load.id());
        std::string symbol = lbl.get({"m", load.id()}, "P");
        if (load.kind() == "point") {
            const auto [x, y] = at(load.a());
            out.push_back(Force{key, std::move(symbol), x, y, load.p() * load.dx(),
                                load.p() * load.dy(), 0.0});
        } else if (load.kind() == "moment") {
            const auto [x, y] = at(load.a());
            out.push_back(Force{key, std::move(symbol), x, y, 0.0, 0.0, load.p()});
        } else {
            // A distributed load enters whole: as its resultant at its
            // centroid, or, when it has no resultant force that would take
            // part in an equation (its total is zero), as the couple it is:
            // its moment about the middle of [a, b].  Either way its full
            // first moment reaches the moment equations.
            std::string resultant_symbol = replace_all(std::move(symbol), "w_", "W_");
            if (const auto couple = couple_of(model, load)) {
                const auto [x, y] = at((load.a() + load.b().value_or(load.a())) / 2.0);
                out.push_back(Force{key, std::move(resultant_symbol), x, y, 0.0, 0.0, *couple});
            } else {
                const auto [W, xc] = solver::loads::resultant(load);
                const auto [x, y] = at(xc);
                out.push_back(Force{key, std::move(resultant_symbol), x, y, W * load.dx(),
                                    W * load.dy(), 0.0});
            }
        }
    }
    return out;
}

std::vector<Unknown> reaction_unknowns(const ms::StructuralModel& model,
                                       const labels::Labels& labels, std::string_view kind) {
    const std::vector<int>& used_list = model.used_node_ids();
    const std::unordered_set<int> used(used_list.begin(), used_list.end());

    std::vector<Unknown> out;
    for (const ms::Support& support : model.supports()) {
        const int id = support.node();
        if (!used.contains(id)) continue;
        const ms::Node& node = model.node(id);
        const std::string letter = labels.n(id);
        const std::string at = "@" + id_text(id);
        for (const std::string& comp : support.components()) {
            if (comp == ms::component::MZ) {
                if (kind == "truss") continue;
                out.push_back(Unknown{"Mz" + at, "M_{" + letter + "}", id, "Mz", node.x(), node.y(),
                                      0.0, 0.0, "reaction:" + letter + ":m"});
            } else if (comp == ms::component::RX) {
                out.push_back(Unknown{"Rx" + at, letter + "_x", id, "Rx", node.x(), node.y(), 1.0,
                                      0.0, "reaction:" + letter + ":x"});
            } else if (comp == ms::component::RY) {
                out.push_back(Unknown{"Ry" + at, letter + "_y", id, "Ry", node.x(), node.y(), 0.0,
                                      1.0, "reaction:" + letter + ":y"});
            } else {
                // A force along the support's own direction, not snapped to
                // the axes (cos 90° stays 6.1e-17).
                const double theta = core::radians(support.angle_deg());
                out.push_back(Unknown{"Rn" + at,
                                      labels.reaction(id, ms::component::RN, support.angle_deg()),
                                      id, "Rn", node.x(), node.y(), std::cos(theta),
                                      std::sin(theta), "reaction:" + letter + ":n"});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Force and moment equations

std::string fmt_arm(double value) { return num(std::fabs(value), 2); }

std::vector<Force> in_display(std::vector<Force> forces) {
    for (Force& f : forces) {
        f.x = units::to_display(f.x, "length");
        f.y = units::to_display(f.y, "length");
        f.fx = units::to_display(f.fx, "force");
        f.fy = units::to_display(f.fy, "force");
        f.mz = units::to_display(f.mz, "moment");
    }
    return forces;
}

std::vector<Unknown> in_display(std::vector<Unknown> unknowns) {
    for (Unknown& u : unknowns) {
        u.x = units::to_display(u.x, "length");
        u.y = units::to_display(u.y, "length");
    }
    return unknowns;
}

LinEq force_eq(std::string_view kind, const std::vector<Unknown>& unknowns,
               const std::vector<Force>& forces, std::string_view body) {
    const bool along_x = kind == "Fx";
    LinEq eq;
    eq.kind = std::string(kind);
    eq.governing = along_x ? "\\sum F_x = 0" : "\\sum F_y = 0";
    eq.body = std::string(body);

    for (const Unknown& u : unknowns) {
        if (u.component == ms::component::MZ) continue;
        const double c = along_x ? u.dx : u.dy;
        if (std::fabs(c) <= TINY) continue;
        eq.coefs.insert_or_assign(u.key, c);
        std::string text = is_unit(std::fabs(c)) ? u.symbol : num(std::fabs(c), 3) + u.symbol;
        const auto fine_at = [unit = is_unit(std::fabs(c)), a = std::fabs(c), symbol = u.symbol](int digits) {
            return unit ? symbol : numbers::coef(a, 3, digits) + symbol;
        };
        eq.terms_u.push_back({u.key, c, std::move(text), fine_at(numbers::COEF_DIGITS), fine_at});
    }
    for (const Force& f : forces) {
        const double v = along_x ? f.fx : f.fy;
        if (std::fabs(v) > TINY) {
            const auto fine_at = [a = std::fabs(v)](int digits) { return numbers::exact_coef(a, 2, digits); };
            eq.terms_k.push_back({v, num(std::fabs(v)), f.key, fine_at(numbers::COEF_DIGITS), fine_at});
        }
    }
    return eq;
}

LinEq moment_eq(std::pair<double, double> about_xy, std::string_view about_name,
                const std::vector<Unknown>& unknowns, const std::vector<Force>& forces,
                std::string_view body, const std::optional<std::string>& subscript) {
    const auto [px, py] = about_xy;
    const std::string name(about_name);

    LinEq eq;
    eq.kind = "M";
    eq.about = name;
    eq.body = std::string(body);
    eq.highlights.push_back("point:" + name);

    for (const Unknown& u : unknowns) {
        if (u.component == ms::component::MZ) {
            // A reaction couple enters every moment sum as itself.
            eq.coefs.insert_or_assign(u.key, 1.0);
            eq.terms_u.push_back({u.key, 1.0, u.symbol});
            continue;
        }
        const double cx = -(u.y - py) * u.dx;
        const double cy = (u.x - px) * u.dy;
        const double c = cx + cy;
        if (std::fabs(c) <= TINY) continue;  // its line of action passes through the point
        eq.coefs.insert_or_assign(u.key, c);

        std::string text;
        std::function<std::string(int)> fine_at;
        if (std::fabs(cx) > TINY && std::fabs(cy) > TINY) {
            // Inclined with both components having an arm: the perpendicular
            // lever arm of the unit direction.
            text = u.symbol + "(" + num(std::fabs(c), 3) + ")";
            fine_at = [a = std::fabs(c), symbol = u.symbol](int digits) {
                return symbol + "(" + numbers::coef(a, 3, digits) + ")";
            };
        } else {
            const bool x_arm = std::fabs(cx) > TINY;
            const double arm = x_arm ? std::fabs(u.y - py) : std::fabs(u.x - px);
            const double factor = x_arm ? std::fabs(u.dx) : std::fabs(u.dy);
            text =
                (is_unit(factor) ? u.symbol : num(factor, 3) + u.symbol) + "(" + fmt_arm(arm) + ")";
            fine_at = [arm, factor, symbol = u.symbol](int digits) {
                return (is_unit(factor) ? symbol : numbers::coef(factor, 3, digits) + symbol) + "(" +
                       numbers::exact_coef(arm, 2, digits) + ")";
            };
        }
        eq.terms_u.push_back({u.key, c, std::move(text), fine_at(numbers::COEF_DIGITS), fine_at});
        eq.highlights.push_back("arm:" + name + ":" + u.hl);
    }

    // A load and its arm, written as coefficients with `digits` figures
    // where they have no exact form.
    const auto product_at = [](double load, double arm) {
        return [load = std::fabs(load), arm = std::fabs(arm)](int digits) {
            return numbers::exact_coef(load, 2, digits) + "(" + numbers::exact_coef(arm, 2, digits) + ")";
        };
    };
    for (const Force& f : forces) {
        if (std::fabs(f.mz) > TINY) {
            const auto fine_at = [m = std::fabs(f.mz)](int digits) { return numbers::exact_coef(m, 2, digits); };
            eq.terms_k.push_back({f.mz, num(std::fabs(f.mz)), f.key, fine_at(numbers::COEF_DIGITS), fine_at});
        }
        if (std::fabs(f.fy) > TINY && std::fabs(f.x - px) > TINY) {
            const auto fine_at = product_at(f.fy, f.x - px);
            eq.terms_k.push_back({(f.x - px) * f.fy, num(std::fabs(f.fy)) + "(" + fmt_arm(f.x - px) + ")", f.key,
                                  fine_at(numbers::COEF_DIGITS), fine_at});
        }
        if (std::fabs(f.fx) > TINY && std::fabs(f.y - py) > TINY) {
            const auto fine_at = product_at(f.fx, f.y - py);
            eq.terms_k.push_back({-(f.y - py) * f.fx, num(std::fabs(f.fx)) + "(" + fmt_arm(f.y - py) + ")", f.key,
                                  fine_at(numbers::COEF_DIGITS), fine_at});
        }
    }

    const std::string& sub = (subscript && !subscript->empty()) ? *subscript : name;
    eq.governing = "\\sum M_{" + sub + "} = 0";
    return eq;
}

// ---------------------------------------------------------------------------
// Presenting a solution

namespace {

// How finely the numbers of a presented equation are written: as text
// (PLAIN), with the carried values as coefficients (CARRIED), or with every
// factor, lever arm and simplified number as a coefficient too (FINE).
enum class Grain { PLAIN, CARRIED, FINE };

// The product of the numbers of a term's text once its symbol is taken out:
// "0.707(10.00)" → 7.07, "10.00(3.00)" → 30, "" → 1.
double product_of(std::string_view text) {
    double out = 1.0;
    std::size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) {
            ++p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
            ++end;
        }
        constexpr std::string_view kTimes10 = " \\times 10^{";
        if (text.substr(end, kTimes10.size()) == kTimes10) {
            end = text.find('}', end);
            end = end == std::string_view::npos ? text.size() : end + 1;
        }
        out *= numbers::read_back(text.substr(p, end - p)).value;
        p = end;
    }
    return out;
}

std::string without(std::string text, std::string_view symbol) {
    if (symbol.empty()) return text;
    if (const std::size_t at = text.find(symbol); at != std::string::npos) {
        text.erase(at, symbol.size());
    }
    return text;
}

// The substituted line, and the line as a reader takes it: the printed
// coefficient of `target` and the printed constant.
struct Substituted {
    std::string latex;
    double coef = 0.0;
    double constant = 0.0;
};

// The values carried from earlier equations are written, in the grains
// past PLAIN, with `digits` significant figures.
// `term_digits` is the count of figures of each number of the terms that
// is not exact (the loads and lever arms), in the grain FINE.
Substituted substitute(const LinEq& eq, const KeyValues& known, const KeySymbols& symbols,
                       const std::string& target, Grain grain, int digits = numbers::COEF_DIGITS,
                       int term_digits = numbers::COEF_DIGITS) {
    const auto fine_of = [term_digits](const auto& t) -> std::string {
        if (term_digits != numbers::COEF_DIGITS && t.fine_at) return t.fine_at(term_digits);
        return t.fine_text;
    };
    Substituted out;
    std::string text;
    bool first = true;
    const auto append = [&](bool negative, const std::string& shown) {
        text += sign_prefix(negative, first);
        text += shown;
        first = false;
    };

    for (const UnknownTerm& t : eq.terms_u) {
        const std::string body = grain == Grain::FINE && !t.fine_text.empty() ? fine_of(t) : t.text;
        const std::string symbol = symbols.contains(t.key) ? symbols.at(t.key) : std::string();
        if (known.contains(t.key)) {
            const double value = known.at(t.key);
            const double v = t.coef * value;
            // A bar force found on the way to a reaction is carried with a
            // third decimal, so that the reaction follows from the line as
            // printed (0.800 × 8.333 gives 6.67, 0.800 × 8.33 would not).
            const int decimals = t.key.rfind("F@", 0) == 0 ? 3 : 2;
            const auto write = [&](double a) {
                return grain == Grain::PLAIN ? num(a, decimals) : numbers::coef(a, decimals, digits);
            };
            std::string shown;
            if (!symbol.empty()) {
                shown = replace_all(body, symbol, "(" + write(std::fabs(value)) + ")");
            } else {
                shown = "(" + write(std::fabs(v)) + ")";
            }
            out.constant += (v < 0 ? -1.0 : 1.0) * product_of(shown);
            append(v < 0, shown);
        } else {
            if (t.key == target) {
                out.coef += (t.coef < 0 ? -1.0 : 1.0) * product_of(without(body, symbol));
            }
            append(t.coef < 0, body);
        }
    }
    for (const KnownTerm& t : eq.terms_k) {
        const std::string shown = grain == Grain::FINE && !t.fine_text.empty() ? fine_of(t) : t.text;
        out.constant += (t.value < 0 ? -1.0 : 1.0) * product_of(shown);
        append(t.value < 0, shown);
    }

    if (text.empty()) text = "0";
    out.latex = text + " = 0";
    return out;
}

}  // namespace

std::string expr(const LinEq& eq, const KeyValues& known, const KeySymbols& symbols) {
    return substitute(eq, known, symbols, std::string(), Grain::PLAIN).latex;
}

PrintedLine printed_line(const LinEq& eq, const KeyValues& known, const KeySymbols& symbols,
                         const std::vector<std::string>& keys, bool fine, int digits) {
    const Grain grain = fine ? Grain::FINE : Grain::PLAIN;
    PrintedLine out;
    const Substituted whole = substitute(eq, known, symbols, std::string(), grain, digits, digits);
    out.latex = whole.latex;
    out.constant = whole.constant;
    for (const std::string& key : keys) {
        out.coefs.push_back(eq.coefs.contains(key) ? substitute(eq, known, symbols, key, grain, digits, digits).coef
                                                   : 0.0);
    }
    return out;
}

Presented present(const LinEq& eq, const std::string& target, const KeyValues& known,
                  const KeySymbols& symbols, std::string_view unit_latex,
                  std::optional<int> number) {
    const double coef = eq.coefs.at(target);
    double substituted = 0.0;
    for (const auto& [key, c] : eq.coefs) {
        if (key != target && known.contains(key)) substituted += c * known.at(key);
    }
    const double constant = eq.constant() + substituted;
    const double rhs = -constant;
    const double value = rhs / coef;
    const std::string& sym = symbols.at(target);
    const std::string answer_number = num(value);
    const numbers::ReadBack answer = numbers::read_back(answer_number);
    const bool unit_coef = std::fabs(std::fabs(coef) - 1.0) <= TINY;

    // A force sum writes its factors with three decimals (a direction
    // cosine such as 0.707); its solved coefficient keeps the third decimal
    // where two would round it, so that the quotient as printed gives the
    // answer as printed.  A moment's coefficient is its lever arm, written
    // with two.
    const int coef_decimals = eq.kind != "M" && std::fabs(coef) < 1e9 &&
                                      core::num::round_to(coef, 2) != core::num::round_to(coef, 3)
                                  ? 3
                                  : 2;
    // The first grain whose lines, worked with their printed numbers, give
    // the printed answer; the plain one when none does (finer numbers would
    // not help the reader then).
    // On a rounding tie (9.965 printed 9.97) a reader can only be held to
    // the value itself.
    const auto gives_answer = [&](double reader) {
        return std::isfinite(reader) && numbers::gives_printed(reader, value, answer.value, answer.half_unit);
    };
    // The simplified lines carry the substituted line's terms summed as
    // printed (`shown_constant`), so that each line follows from the one
    // above it; with exact numbers that is the constant itself.
    // The fine grain raises the figures of the carried values, and of the
    // simplified lines' numbers, until the lines give the answer: a value
    // carried as 15.4904 into 15.4904(3.65) leaves 56.53996 where 56.54
    // would give the answer's tie.
    Grain grain = Grain::PLAIN;
    int digits = numbers::COEF_DIGITS;
    double shown_constant = substitute(eq, known, symbols, target, Grain::PLAIN).constant;
    std::vector<std::pair<Grain, int>> tries{{Grain::PLAIN, digits}, {Grain::CARRIED, digits}};
    for (int d = numbers::COEF_DIGITS; d <= 15; ++d) tries.emplace_back(Grain::FINE, d);
    bool found = false;
    for (const auto& [g, d] : tries) {
        const Substituted s = substitute(eq, known, symbols, target, g, d);
        bool ok = s.coef != 0.0 && gives_answer(-s.constant / s.coef);
        if (ok && !unit_coef) {
            const bool fine = g == Grain::FINE;
            const double c = numbers::read_back(fine ? numbers::coef(coef, coef_decimals, d)
                                                     : num(coef, coef_decimals))
                                 .value;
            const double r =
                numbers::read_back(fine ? numbers::coef(-s.constant, 2, d) : num(-s.constant)).value;
            ok = c != 0.0 && gives_answer(r / c);
            // The next line collects the unknown's terms of this one: its
            // coefficient is what this line's printed factors give
            // (0.966 × 90.00 is 86.94, not the 86.93 of sin 75° × 90).
            const int fine_digits = d;
            const auto shown = [fine, coef_decimals, fine_digits](double v) {
                return fine ? numbers::coef(v, coef_decimals, fine_digits) : num(v, coef_decimals);
            };
            ok = ok && shown(s.coef) == shown(coef);
        }
        if (ok) {
            grain = g;
            digits = d;
            shown_constant = s.constant;
            found = true;
            break;
        }
    }
    // Where no grain gives the answer, and for a constant within the noise
    // floor, the lines keep the exact numbers.  (A grain that gives it was
    // judged with its printed coefficient: 346.61/13.12 gives 26.42 where
    // the exact arm 13.1234 would not.)
    if (!found || std::fabs(constant) <= SHOWN) shown_constant = constant;
    const bool fine = grain == Grain::FINE;
    const auto write = [fine, digits](double v, int decimals = 2) {
        return fine ? numbers::coef(v, decimals, digits) : num(v, decimals);
    };

    Presented result;
    result.lines.push_back(schema::Equation{eq.governing, number, "governing", eq.highlights});
    result.lines.push_back(schema::Equation{substitute(eq, known, symbols, target, grain, digits).latex,
                                            std::nullopt, "substituted", eq.highlights});
    const std::string lhs = fine ? numbers::coef_term(coef, sym, true, coef_decimals, digits)
                                 : term(coef, sym, true, coef_decimals);
    const auto simplified = [&result](std::string latex) {
        result.lines.push_back(schema::Equation{std::move(latex), std::nullopt, "simplified", {}});
    };

    if (std::fabs(constant) > SHOWN) {
        simplified(lhs + (shown_constant > 0 ? " + " : " - ") + write(std::fabs(shown_constant)) + " = 0");
    }
    if (!unit_coef) {
        simplified(lhs + " = " + write(-shown_constant));
        simplified(sym + " = \\frac{" + write(-shown_constant) + "}{" + write(coef, coef_decimals) + "}");
    }
    result.value = value;
    result.answer = sym + " = " + answer_number + "\\ " + std::string(unit_latex);
    result.lines.push_back(schema::Equation{result.answer, std::nullopt, "result", {}});
    return result;
}

// ---------------------------------------------------------------------------
// Solving order and simultaneous solution

Order greedy_order(const std::vector<LinEq>& pool, const std::vector<std::string>& unknown_keys) {
    static constexpr std::string_view KINDS[] = {"M", "Fy", "Fx"};

    Order result;
    std::unordered_set<std::string> determined;
    std::vector<bool> used(pool.size(), false);
    bool progress = true;

    while (progress && determined.size() < unknown_keys.size()) {
        progress = false;
        for (std::string_view kind : KINDS) {
            for (std::size_t i = 0; i < pool.size() && !progress; ++i) {
                const LinEq& eq = pool[i];
                if (used[i] || eq.kind != kind) continue;
                const std::string* open = nullptr;
                int open_count = 0;
                for (const auto& [key, c] : eq.coefs) {
                    if (determined.contains(key) || !(std::fabs(c) > TINY)) continue;
                    if (++open_count == 1) open = &key;
                }
                if (open_count != 1) continue;
                result.order.push_back({eq, *open});
                determined.insert(*open);
                used[i] = true;
                progress = true;
            }
            if (progress) break;  // the next pass starts again with "M"
        }
    }

    for (const std::string& key : unknown_keys) {
        if (!determined.contains(key)) result.open.push_back(key);
    }
    return result;
}

Simultaneous solve_simultaneous(const std::vector<LinEq>& pool,
                                const std::vector<std::string>& keys, const KeyValues& known) {
    using core::linalg::Index;
    using core::linalg::Matrix;
    using core::linalg::Vector;

    const std::size_t n = keys.size();
    const auto as_matrix = [n](const std::vector<std::vector<double>>& rows) {
        Matrix m(static_cast<Index>(rows.size()), static_cast<Index>(n));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < n; ++k) {
                m(static_cast<Index>(r), static_cast<Index>(k)) = rows[r][k];
            }
        }
        return m;
    };

    Simultaneous result;
    std::vector<std::vector<double>> rows;
    std::vector<double> rhs;

    for (const LinEq& eq : pool) {
        if (rows.size() == n) break;

        std::vector<double> row;
        row.reserve(n);
        for (const std::string& key : keys) row.push_back(eq.coefs.get(key, 0.0));
        if (std::none_of(row.begin(), row.end(), [](double v) { return std::fabs(v) > TINY; })) {
            continue;  // does not involve the open keys
        }

        // Accepted only when it raises the numerical rank: the accepted rows
        // always have full row rank.
        rows.push_back(std::move(row));
        if (core::linalg::matrix_rank(as_matrix(rows)) < static_cast<Index>(rows.size())) {
            rows.pop_back();
            continue;
        }

        double substituted = 0.0;
        for (const auto& [key, c] : eq.coefs) {
            if (known.contains(key)) substituted += c * known.at(key);
        }
        rhs.push_back(-(eq.constant() + substituted));
        result.chosen.push_back(eq);
    }

    if (rows.size() < n) throw core::ValueError("insufficient equations");

    Vector b(static_cast<Index>(n));
    for (std::size_t r = 0; r < n; ++r) b(static_cast<Index>(r)) = rhs[r];
    const Vector x = core::linalg::solve(as_matrix(rows), b);
    for (std::size_t k = 0; k < n; ++k) {
        result.solution.insert_or_assign(keys[k], x(static_cast<Index>(k)));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Polynomial typesetting

std::string poly_latex(const post::polynomial::Poly& p, std::string_view var, int decimals,
                       int digits) {
    const auto number = [&](double v) {
        return digits > 0 ? numbers::coef(v, decimals, digits) : num(v, decimals);
    };
    std::string out;
    bool first = true;
    const std::vector<double>& c = p.c();
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double coef = c[k];
        if (std::fabs(coef) < POLY_TINY) continue;
        std::string symbol;
        if (k == 1) {
            symbol = std::string(var);
        } else if (k >= 2) {
            symbol =
                std::string(var) + "^{" + core::num::integer(static_cast<std::int64_t>(k)) + "}";
        }
        if (!symbol.empty()) {
            out += digits > 0 ? numbers::coef_term(coef, symbol, first, decimals, digits)
                              : term(coef, symbol, first, decimals);
        } else if (first) {
            out += number(coef);
        } else {
            out += (coef > 0 ? " + " : " - ") + number(std::fabs(coef));
        }
        first = false;
    }
    return out.empty() ? "0" : out;
}

int poly_digits(const post::polynomial::Poly& p, const std::vector<double>& at,
                const std::vector<double>& roots, int decimals) {
    const std::vector<double>& c = p.c();
    // A constant is a value, not a coefficient: nothing multiplies it.
    bool constant = true;
    for (std::size_t k = 1; k < c.size(); ++k) constant = constant && std::fabs(c[k]) < POLY_TINY;
    if (constant && roots.empty()) return 0;
    // The coefficients as poly_latex writes them with `digits` figures.
    const auto written = [&](int digits) {
        std::vector<double> out(c.size(), 0.0);
        for (std::size_t k = 0; k < c.size(); ++k) {
            if (std::fabs(c[k]) < POLY_TINY) continue;
            const double shown = numbers::read_back(numbers::coef(std::fabs(c[k]), decimals, digits)).value;
            out[k] = c[k] < 0.0 ? -shown : shown;
        }
        return out;
    };
    const auto value_at = [](const std::vector<double>& cs, double x) {
        double v = 0.0;
        for (std::size_t k = cs.size(); k-- > 0;) v = v * x + cs[k];
        return v;
    };
    const auto slope_at = [](const std::vector<double>& cs, double x) {
        double v = 0.0;
        for (std::size_t k = cs.size(); k-- > 1;) v = v * x + static_cast<double>(k) * cs[k];
        return v;
    };
    // Within half a unit of the printed value, a hair inside; a value on a
    // rounding tie within a thousandth of that of the exact one.  A value
    // below a millionth of the terms that make it is a zero (the field at a
    // hinge, read at its end as written).
    const auto reads_as = [&](double got, double exact, double scale) {
        const numbers::ReadBack want = numbers::read_back(num(numbers::clean_beside(exact, scale), decimals));
        const double margin = want.half_unit * (1.0 - 1e-6);
        if (!(std::fabs(exact - want.value) <= margin)) return std::fabs(got - exact) <= 1e-3 * want.half_unit;
        return std::fabs(got - want.value) <= margin;
    };
    const auto holds = [&](int digits) {
        const std::vector<double> cs = written(digits);
        for (const double x : at) {
            // The value is weighed against the terms that make it there.
            double scale = 0.0;
            for (std::size_t k = 0; k < c.size(); ++k) scale += std::fabs(c[k] * std::pow(x, k));
            if (!reads_as(value_at(cs, x), p(x), scale)) return false;
        }
        for (const double r : roots) {
            // The printed polynomial's root near r, by Newton's method.
            double x = r;
            for (int k = 0; k < 50; ++k) {
                const double d = slope_at(cs, x);
                if (d == 0.0 || !std::isfinite(d)) return false;
                const double step = value_at(cs, x) / d;
                x -= step;
                if (std::fabs(step) <= 1e-15 * std::max(1.0, std::fabs(x))) break;
            }
            if (!reads_as(x, r, 1.0)) return false;
        }
        return true;
    };
    for (int digits = numbers::COEF_DIGITS; digits < 15; ++digits) {
        if (holds(digits)) return digits;
    }
    return 15;
}

}  // namespace solution::equations
