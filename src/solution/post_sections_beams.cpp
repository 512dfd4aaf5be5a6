// A beam's sections: the equations of its regions, the section cuts at a
// point and the steps of its cuts and diagrams.
#include "solution/post_sections_internal.hpp"

namespace solution::post_sections {

using namespace internal;

// ---------------------------------------------------------------------------
// Region equation text

namespace detail {

std::string shift_text(double a, int digits) {
    if (std::abs(a) < 1e-12) return "x";
    return "(x - " + numbers::coef(a, 2, std::max(digits, numbers::COEF_DIGITS)) + ")";
}

std::string term_text(double coef, double a, int n, bool first, int digits) {
    const std::string sign = coef < 0.0 ? "-" : "+";
    std::string body = digits ? numbers::coef(std::abs(coef), 2, digits) : num(std::abs(coef));
    if (n == 1) {
        body += shift_text(a, digits);
    } else if (n >= 2) {
        body += shift_text(a, digits) + "^{" + core::num::integer(n) + "}";
    }
    if (first) return sign == "-" ? "-" + body : body;
    return " " + sign + " " + body;
}

Poly poly_from_terms(const std::vector<Term>& terms, int deriv) {
    Poly sum = Poly::of(0.0);
    for (const Term& t : terms) {
        Poly p = Poly::shifted_power(t.a, t.n, t.coef);
        for (int k = 0; k < deriv; ++k) p = p.derivative();
        sum = sum + p;
    }
    return sum;
}

std::vector<Term> without_cancelling_pairs(const std::vector<Term>& terms) {
    // The distributed loads' terms by power and position, so that a pair is
    // found among its neighbours.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (terms[k].source.kind == "load" && terms[k].n >= 2) order.push_back(k);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        if (terms[i].n != terms[j].n) return terms[i].n < terms[j].n;
        return terms[i].a < terms[j].a;
    });
    std::vector<bool> dropped(terms.size(), false);
    for (std::size_t g = 0; g < order.size();) {
        std::size_t end = g + 1;
        while (end < order.size() && terms[order[end]].n == terms[order[g]].n &&
               std::abs(terms[order[end]].a - terms[order[g]].a) <= 1e-9)
            ++end;
        for (std::size_t i = g; i < end; ++i) {
            const Term& ti = terms[order[i]];
            for (std::size_t j = i + 1; j < end && !dropped[order[i]]; ++j) {
                const Term& tj = terms[order[j]];
                if (dropped[order[j]] || ti.source.id == tj.source.id) continue;
                const double size = std::max(std::abs(ti.coef), std::abs(tj.coef));
                if (std::abs(ti.coef + tj.coef) <= 1e-9 * size) dropped[order[i]] = dropped[order[j]] = true;
            }
        }
        g = end;
    }
    std::vector<Term> out;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (!dropped[k]) out.push_back(terms[k]);
    }
    return out;
}

std::vector<std::string> source_names(const builder::Ctx& ctx, const std::vector<Term>& terms) {
    std::vector<std::string> names;
    for (const Term& t : terms) {
        std::string name;
        if (t.source.kind == "reaction") {
            name = ctx.labels.reaction(t.source.id, t.source.component);
        } else if (t.source.kind == "nodal") {
            if (ctx.lbl.contains({"n", t.source.id})) {
                name = ctx.lbl.at({"n", t.source.id});
            } else if (ctx.lbl.contains({"nm", t.source.id})) {
                name = ctx.lbl.at({"nm", t.source.id});
            } else {
                name = "P";
            }
        } else {
            name = ctx.lbl.contains({"m", t.source.id}) ? ctx.lbl.at({"m", t.source.id}) : "w";
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Causes and cuts at a point

Value cut_at(const BeamLine& line, const builder::Ctx& ctx, double xg) {
    Value::Map cut;
    for (const auto& [id, sp] : line.member_span) {
        if (sp.lo - 1e-9 <= xg && xg <= sp.hi + 1e-9) {
            cut.insert_or_assign("member", Value(ctx.labels.m(id)));
            cut.insert_or_assign("a", Value(sp.flip ? sp.hi - xg : xg - sp.lo));
            cut.insert_or_assign("keep", Value(std::string("left")));
            // The distance x is measured from the beam's first joint.
            if (!line.order.empty()) cut.insert_or_assign("from", Value(ctx.labels.n(line.order.front())));
            break;
        }
    }
    return Value(std::move(cut));
}

std::string cause_at(const builder::Ctx& ctx, const BeamLine& line, double x) {
    std::vector<std::string> causes;
    if (const std::optional<int> n = line.node_at(x)) {
        for (const auto& r : ctx.result.reactions) {
            // Only the part of a reaction across the beam makes its shear
            // jump: a reaction along the axis (Ax of a level beam) does not.
            const double d = core::radians(r.line_deg());
            const double across = r.value * (line.c * std::sin(d) - line.s * std::cos(d));
            if (r.node == *n && r.component != "Mz" && std::abs(across) > 1e-9 * std::max(1.0, std::abs(r.value))) {
                causes.push_back("reaction " +
                                 ctx.labels.reaction_text(*n, r.component, r.direction_deg()));
            }
        }
        for (const auto& ld : ctx.model.nodal_loads_at(*n)) {
            if (ctx.lbl.contains({"n", ld.id()}) && !ctx.lbl.at({"n", ld.id()}).empty()) {
                causes.push_back("load " + strip_braces(ctx.lbl.at({"n", ld.id()})));
            }
        }
    }
    for (const auto& ld : ctx.model.member_loads()) {
        const auto& sp = line.member_span.at(ld.member());
        const double pos = sp.flip ? sp.hi - ld.a() : sp.lo + ld.a();
        if (ld.kind() == "point" && std::abs(pos - x) < 1e-9) {
            causes.push_back("load " + strip_braces(ctx.lbl.contains({"m", ld.id()})
                                                        ? ctx.lbl.at({"m", ld.id()})
                                                        : std::string("P")));
        } else if (ld.kind() == "moment" && std::abs(pos - x) < 1e-9) {
            // A couple bounds a region without moving the shear.
            causes.push_back("couple " + strip_braces(ctx.lbl.contains({"m", ld.id()}) ? ctx.lbl.at({"m", ld.id()})
                                                                                       : std::string("M")) +
                             " (no jump)");
        } else if (ld.kind() == "linear" || ld.kind() == "parabolic") {
            if (!ld.b().has_value()) throw core::ValueError("distributed load without an end");
            const double a2 = sp.flip ? sp.hi - *ld.b() : sp.lo + *ld.b();
            if (std::abs(pos - x) < 1e-9 || std::abs(a2 - x) < 1e-9) {
                causes.push_back("start/end of distributed load");
            }
        }
    }
    std::vector<std::string> unique;
    for (auto& c : causes) {
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    }
    return unique.empty() ? EM_DASH : join(unique, ", ");
}

schema::FigureScene beam_diagram_scene(const builder::Ctx& ctx, std::string_view quantity) {
    return diagram_figure_scene(ctx, quantity, quantity == "V" ? "force" : "moment");
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Beam sections

namespace internal {

std::vector<schema::Section> beam_sections(builder::Ctx& ctx, int start) {
    const BeamLine line(ctx.model, ctx.result);
    const std::vector<Term> terms = solver::deflection::macaulay_terms(ctx.model, line, ctx.result);
    const Piecewise& M = line.M;
    const Piecewise V = M.derivative();
    const std::vector<double>& brk = M.breaks();
    std::vector<schema::Section> out;

    // Regions and their equations.
    schema::Section regions{
        "regions", heading(start, "Internal Forces by Section Equilibrium"), {}};
    // The division's words are written once the breaks' figures are known.
    regions.steps.push_back(schema::Step{});
    const auto division_step = [&](const std::function<std::string(std::size_t)>& at) {
        std::vector<std::string> positions;
        for (std::size_t k = 1; k + 1 < brk.size(); ++k)
            positions.push_back("x = " + at(k) + " " + unit_text("length"));
        std::string text =
            positions.empty()
                ? "The loading is continuous over the whole beam, so one region describes the "
                  "internal forces."
                : "The loading or support conditions change at " + join(positions, ", ") +
                      ". Therefore separate internal-force equations are required for each region.";
        text += " The coordinate x is measured from the left end " +
                ctx.labels.n(line.order.empty() ? 0 : line.order.front()) + ".";
        schema::Step division;
        division.title = "Division into regions";
        division.explanation = std::move(text);
        return division;
    };
    // The forces along the beam's axis, each at its position: the
    // reactions, joint loads and point loads with a part along the axis.
    // Where there are any (and no distributed load has such a part), each
    // region states its axial force from the sum of forces along the axis.
    std::vector<std::pair<double, double>> along;  // (x, force along +axis), kN
    // Those that are reactions: where, their names, their values as printed
    // and their keys in the scene.
    struct AlongReaction {
        double x;
        std::string name, value, key;
    };
    std::vector<AlongReaction> along_reactions;
    bool axial_lines = true;
    {
        const auto part = [&](double fx, double fy) { return fx * line.c + fy * line.s; };
        for (const auto& r : ctx.result.reactions) {
            if (r.component == "Mz" || !line.X.contains(r.node)) continue;
            const double a = core::radians(r.line_deg());
            const double f = part(r.value * std::cos(a), r.value * std::sin(a));
            along.emplace_back(line.X.at(r.node), f);
            if (std::abs(dv(f, "force")) >= 0.005)
                along_reactions.push_back({line.X.at(r.node), ctx.labels.reaction(r.node, r.component, r.direction_deg()),
                                           qt(std::fabs(r.value), "force"),
                                           scenes::reaction_entry_key(ctx.labels, r.node, r.component)});
        }
        for (const auto& ld : ctx.model.nodal_loads())
            if (line.X.contains(ld.node())) along.emplace_back(line.X.at(ld.node()), part(ld.fx(), ld.fy()));
        for (const auto& ld : ctx.model.member_loads()) {
            if (!line.member_span.contains(ld.member())) continue;
            const auto& sp = line.member_span.at(ld.member());
            if (ld.kind() == "point") {
                along.emplace_back(sp.flip ? sp.hi - ld.a() : sp.lo + ld.a(), part(ld.dx() * ld.p(), ld.dy() * ld.p()));
            } else if (ld.kind() != "moment" && std::abs(part(ld.dx(), ld.dy())) > 1e-9) {
                axial_lines = false;
            }
        }
        double largest = 0.0;
        for (const auto& [x, f] : along) largest = std::max(largest, std::abs(f));
        std::vector<std::pair<double, double>> kept;
        for (const auto& [x, f] : along)
            if (std::abs(dv(f, "force")) >= 0.005) kept.emplace_back(x, f);
        along = std::move(kept);
        axial_lines = axial_lines && !along.empty() && largest > 0.0;
        std::stable_sort(along.begin(), along.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const double mscale = 1.0 + M.max_abs();
    // Each region's V(x) as printed, which the zero-shear steps repeat.
    std::vector<std::string> v_results;
    // Each region's V(x) and M(x) as printed (read back) and as computed.
    std::vector<Poly> v_shown, m_shown, v_exact, m_exact;
    for (std::size_t k = 1; k < brk.size(); ++k) {
        const double x0 = brk[k - 1];
        const double x1 = brk[k];
        std::vector<Term> active;
        for (const Term& t : terms) {
            if (t.a <= x0 + 1e-9) active.push_back(t);
        }
        Poly Mp = detail::poly_from_terms(active, 0);
        Poly Vp = detail::poly_from_terms(active, 1);
        const double xm = (x0 + x1) / 2.0;
        if (std::abs(Mp(xm) - M(xm)) > 1e-6 * mscale) {
            // The terms do not reproduce the moment here: the region's lines
            // come from the exact field and no term is listed.
            Mp = M.pieces()[k - 1];
            Vp = Mp.derivative();
            active.clear();
        }
        // Where a distributed load runs on across the region's start, the
        // end of the one and the start of the next give terms of one power
        // at one position that cancel: the region's lines leave such pairs
        // out (its sources still name both loads).
        const std::vector<Term> written = detail::without_cancelling_pairs(active);
        // The results are written with the figures of coefficients, enough
        // for a reader who evaluates them at the region's ends (and solves V
        // for a zero inside it) to get the values printed there.
        const std::vector<double> ends{dv(x0, "length"), dv(x1, "length")};
        std::vector<Poly> v_parts, m_parts;
        for (const Term& t : written) {
            const Poly part = Poly::shifted_power(t.a, t.n, t.coef);
            m_parts.push_back(in_display(part, "moment"));
            v_parts.push_back(in_display(part.derivative(), "force"));
        }
        // The results are the field's own piece (the terms agree with it to
        // rounding), so that they and the table of key shear values below
        // print one and the same value.
        const Poly field_m = M.pieces()[k - 1];
        // Noise is judged beside the terms and the end values of the members
        // the region lies on (a pinned end beside its member's far end).
        double m_size = 0.0, v_size = 0.0;
        for (const auto& [id, sp] : line.member_span) {
            if (sp.hi < x0 - 1e-9 || sp.lo > x1 + 1e-9) continue;
            m_size = std::max({m_size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
            v_size = std::max({v_size, std::abs(V(sp.lo, Side::Right)), std::abs(V(sp.hi, Side::Left))});
        }
        const Poly Vd = without_noise(in_display(field_m.derivative(), "force"), ends[1],
                                      std::max(largest_term(v_parts, ends[1]), dv(v_size, "force")));
        const Poly Md = without_noise(in_display(field_m, "moment"), ends[1],
                                      std::max(largest_term(m_parts, ends[1]), dv(m_size, "moment")));
        std::vector<double> zeros;
        for (const double z : V.zeros()) {
            if (z > x0 + 1e-9 && z < x1 - 1e-9) zeros.push_back(dv(z, "length"));
        }
        const int result_v = equations::poly_digits(Vd, ends, zeros);
        // The moment's extremes are read off this polynomial at their
        // positions as printed, when they lie in the region.
        std::vector<double> m_at = ends;
        for (const auto& [xe, ve] : {M.max(), M.min()}) {
            if (xe < x0 - 1e-9 || xe > x1 + 1e-9) continue;
            m_at.push_back(numbers::read_back(extreme_position(M, xe, ve, "moment")).value);
        }
        const int result_m = equations::poly_digits(Md, m_at);
        v_shown.push_back(as_printed(Vd, result_v));
        m_shown.push_back(as_printed(Md, result_m));
        v_exact.push_back(Vd);
        m_exact.push_back(Md);
        // The terms carry reactions found earlier; where their two decimals
        // would not add up to the printed result's coefficients, they are
        // written with the figures of an equation's coefficients instead.
        const auto digits_for = [&](int deriv, std::string_view kind, const Poly& shown_result,
                                    int result_digits) {
            // The printed result's coefficients as read back, the same for
            // every count of figures tried for the terms: read once, when
            // first compared.
            const std::vector<double>& printed = shown_result.c();
            std::vector<std::optional<numbers::ReadBack>> printed_back(printed.size());
            const auto back = [&](std::size_t k) -> const numbers::ReadBack& {
                if (!printed_back[k]) {
                    const double want = std::abs(printed[k]);
                    printed_back[k] = numbers::read_back(result_digits ? numbers::coef(want, 2, result_digits) : num(want));
                }
                return *printed_back[k];
            };
            // Each term's power, coefficient and position in the display
            // units, found once for every count of figures tried; a position
            // is written with at least COEF_DIGITS figures, so its reading
            // at that count serves the counts up to it.
            struct Shown {
                int n;
                double c;
                double a;
                double a_least;  // read back with COEF_DIGITS figures
            };
            std::vector<Shown> shown_terms;
            shown_terms.reserve(written.size());
            for (const Term& t : written) {
                if (t.n < deriv) continue;
                const int n = t.n - deriv;
                const double a = dv(t.a, "length");
                shown_terms.push_back({n, t.coef * (deriv ? t.n : 1) * coef_factor(kind, n), a,
                                       numbers::read_back(numbers::coef(a, 2, numbers::COEF_DIGITS)).value});
            }
            // digits = 0: num(); otherwise numbers::coef with that many figures.
            const auto adds_up = [&](int digits) {
                Poly sum = Poly::of(0.0);
                for (const Shown& t : shown_terms) {
                    const double shown =
                        numbers::read_back(digits ? numbers::coef(std::abs(t.c), 2, digits)
                                                  : num(std::abs(t.c)))
                            .value;
                    const double a = digits <= numbers::COEF_DIGITS
                                         ? t.a_least
                                         : numbers::read_back(numbers::coef(t.a, 2, digits)).value;
                    sum = sum + Poly::shifted_power(a, t.n, t.c < 0.0 ? -shown : shown);
                }
                for (std::size_t k = 0; k < std::max(printed.size(), sum.c().size()); ++k) {
                    const double want = k < printed.size() ? printed[k] : 0.0;
                    const double got = k < sum.c().size() ? sum.c()[k] : 0.0;
                    // A coefficient the result leaves out reads as 0.00.
                    if (std::abs(want) < 1e-10) {
                        if (!(std::abs(got) <= 0.005 * (1.0 - 1e-6))) return false;
                        continue;
                    }
                    const numbers::ReadBack& r = back(k);
                    const double shown_want = want < 0.0 ? -r.value : r.value;
                    const double margin = r.half_unit * (1.0 - 1e-6);
                    // A result on a rounding tie is held to its exact value.
                    const bool holds = std::abs(want - shown_want) <= margin ? std::abs(got - shown_want) <= margin
                                                                            : std::abs(got - want) <= 1e-3 * r.half_unit;
                    if (!holds) return false;
                }
                return true;
            };
            if (adds_up(0)) return 0;
            for (int digits = numbers::COEF_DIGITS; digits <= 15; ++digits) {
                if (adds_up(digits)) return digits;
            }
            return 15;
        };
        const int digits_m = digits_for(0, "moment", Md, result_m);
        const int digits_v = digits_for(1, "force", Vd, result_v);
        std::string vsub, msub;
        bool first_v = true;
        for (const Term& t : written) {
            msub += detail::term_text(t.coef * coef_factor("moment", t.n), dv(t.a, "length"), t.n,
                                      msub.empty(), digits_m);
            if (t.n >= 1) {
                vsub += detail::term_text(t.coef * t.n * coef_factor("force", t.n - 1),
                                          dv(t.a, "length"), t.n - 1, first_v, digits_v);
                first_v = false;
            }
        }
        if (vsub.empty()) vsub = "0";
        if (msub.empty()) msub = "0";
        const std::vector<std::string> names = detail::source_names(ctx, active);
        // The reactions on the kept segment are named with the values its
        // figure draws beside them; the figure names the others only.
        std::map<std::string, std::string> reaction_values;
        std::set<std::string> kept_reactions;
        for (const Term& t : active) {
            if (t.source.kind != "reaction") continue;
            for (const auto& r : ctx.result.reactions) {
                if (r.node != t.source.id || r.component != t.source.component) continue;
                reaction_values[ctx.labels.reaction(t.source.id, t.source.component)] =
                    qt(std::fabs(r.value), r.component == "Mz" ? "moment" : "force");
                kept_reactions.insert(scenes::reaction_entry_key(ctx.labels, r.node, r.component));
            }
        }
        std::vector<std::string> plain_names;
        for (const std::string& name : names) {
            const auto value = reaction_values.find(name);
            plain_names.push_back(scenes::plain_sym(name) +
                                  (value == reaction_values.end() ? "" : " = " + value->second));
        }
        // A reaction along the axis alone counts in the axial force only:
        // the kept segment carries it too, and its figure draws it with
        // its value as the others.
        for (const AlongReaction& r : along_reactions) {
            if (r.x > xm) continue;
            kept_reactions.insert(r.key);
            const std::string shown_name = scenes::plain_sym(r.name);
            if (!axial_lines || std::any_of(plain_names.begin(), plain_names.end(), [&](const std::string& p) {
                    return p == shown_name || p.rfind(shown_name + " = ", 0) == 0;
                }))
                continue;
            plain_names.insert(plain_names.begin(), shown_name + " = " + r.value);
        }
        // Every reaction of a support on the kept segment is that
        // segment's: its figure names it with its value; one that is zero
        // (a pin's level reaction under upright loads) acts on it not at
        // all, and neither the figure nor the text shows it.
        std::set<std::string> zero_reactions;
        for (const auto& r : ctx.result.reactions) {
            if (!line.X.contains(r.node) || line.X.at(r.node) > xm) continue;
            const std::string key = scenes::reaction_entry_key(ctx.labels, r.node, r.component);
            if (std::abs(dv(r.value, r.component == "Mz" ? "moment" : "force")) < 0.005) zero_reactions.insert(key);
            else kept_reactions.insert(key);
        }
        const std::string forces = plain_names.empty() ? std::string("No load acts on it.")
                                                       : "The forces on it are " + join(plain_names, ", ") + ".";

        schema::Step step;
        step.explanation =
            "Cut the beam at distance x and keep the left segment. " + forces +
            " The shear V and moment M at the cut are drawn in their positive directions (V "
            "downward on the right face of the left segment, M sagging).";
        step.equations.push_back(line_eq("\\sum F_y = 0", "governing", ctx.n()));
        step.equations.push_back(line_eq("V(x) = " + vsub, "substituted"));
        const std::string v_text = equations::poly_latex(Vd, "x", 2, result_v);
        v_results.push_back(v_text);
        step.equations.push_back(line_eq("V(x) = " + v_text + "\\ " + unit("force"), "result"));
        step.equations.push_back(line_eq("\\sum M_{cut} = 0", "governing", ctx.n()));
        step.equations.push_back(line_eq("M(x) = " + msub, "substituted"));
        step.equations.push_back(line_eq(
            "M(x) = " + equations::poly_latex(Md, "x", 2, result_m) + "\\ " + unit("moment"), "result"));
        if (axial_lines) {
            // N drawn as tension on the right face: N plus the forces along
            // the axis on the kept segment add up to zero, each written as
            // printed with two decimals.  The result is the value that line
            // gives, its sign kept (negative: compression), with its sense.
            std::string sum = "N(x)";
            double total = 0.0;
            for (const auto& [x, f] : along) {
                if (x > xm) break;
                const std::string shown_f = num(std::abs(dv(f, "force")));
                sum += (f < 0.0 ? " - " : " + ") + shown_f;
                total += (f < 0.0 ? -1.0 : 1.0) * numbers::read_back(shown_f).value;
            }
            const double n_value = -total;
            const std::string n_text = num(n_value);
            const bool zero = numbers::read_back(n_text).value == 0.0;
            step.equations.push_back(line_eq("\\sum F_x = 0", "governing", ctx.n()));
            step.equations.push_back(line_eq(sum + " = 0", "substituted"));
            step.equations.push_back(
                line_eq("N(x) = " + (zero ? std::string("0") : num(n_value)) + "\\ " + unit("force") +
                            (zero ? std::string() : n_value > 0.0 ? "\\ \\mathrm{(tension)}" : "\\ \\mathrm{(compression)}"),
                        "result"));
            step.explanation += " The axial force N at the cut is drawn as tension.";
        }
        if (ctx.mode != "compact") {
            scenes::SceneOptions options;
            options.reactions = ctx.result.reactions;
            options.reaction_values = kept_reactions;
            options.reactions_left_out = zero_reactions;
            options.dims = false;
            // (Where the step solves for N too, the cut draws it with V
            // and M.)
            Value cut = detail::cut_at(line, ctx, xm);
            if (axial_lines && cut.is_map()) cut.as_map().insert_or_assign(std::string(scene_keys::CUT_AXIAL), Value(true));
            options.extra.insert_or_assign(std::string(scene_keys::CUTS), Value(Value::List{std::move(cut)}));
            step.figure = ctx.fig("cut", ctx.scene(options),
                                  "Section cut in region " +
                                      core::num::integer(static_cast<std::int64_t>(k)) + " (" +
                                      plain(dv(x0, "length")) + " \u2264 x < " +
                                      plain(dv(x1, "length")) + " " + unit_text("length") + ").");
        }
        regions.steps.push_back(std::move(step));
    }
    // The figures of each break's position in the region titles: those at
    // which the printed V(x) and M(x) of the regions meeting there give the
    // values printed at the break, the same in the two regions it ends.
    std::vector<int> break_digits(brk.size(), 0);
    {
        const auto terms_at = [](const Poly& p, double x) {
            double sum = 0.0;
            for (std::size_t n = 0; n < p.c().size(); ++n) sum += std::abs(p.c()[n] * std::pow(x, n));
            return sum;
        };
        for (std::size_t b = 0; b < brk.size(); ++b) {
            const double at = dv(brk[b], "length");
            break_digits[b] = position_digits(at, [&](const numbers::ReadBack& r) {
                for (const std::size_t region : {b - 1, b}) {
                    if (region >= v_shown.size()) continue;  // (b - 1 wraps at the first break)
                    if (!reads_as_printed(v_shown[region](r.value), v_exact[region](at), terms_at(v_exact[region], at)) ||
                        !reads_as_printed(m_shown[region](r.value), m_exact[region](at), terms_at(m_exact[region], at))) {
                        return false;
                    }
                }
                return true;
            });
        }
    }
    // A break's position as the page writes it wherever it names the break.
    const auto break_plain = [&](std::size_t b) { return position_plain(dv(brk[b], "length"), break_digits[b]); };
    const auto break_tex = [&](std::size_t b) { return position_tex(dv(brk[b], "length"), break_digits[b]); };
    const auto break_index = [&](double x) -> std::optional<std::size_t> {
        for (std::size_t b = 0; b < brk.size(); ++b) {
            if (std::abs(brk[b] - x) <= 1e-9 * (1.0 + line.length)) return b;
        }
        return std::nullopt;
    };
    regions.steps[0] = division_step(break_plain);
    // The titles, each break written alike in the two regions it ends.
    for (std::size_t k = 1; k < brk.size(); ++k) {
        regions.steps[k].title = "Region " + core::num::integer(static_cast<std::int64_t>(k)) + ": " +
                                 position_plain(dv(brk[k - 1], "length"), break_digits[k - 1]) + " \u2264 x \u2264 " +
                                 position_plain(dv(brk[k], "length"), break_digits[k]);
    }
    ctx.gates.insert_or_assign("regions", true);
    ctx.gates.insert_or_assign("shear_equations", true);
    ctx.gates.insert_or_assign("moment_equations", true);
    out.push_back(std::move(regions));

    // Shear-force diagram.
    schema::Section sfd{"sfd", heading(start + 1, "Shear-Force Diagram"), {}};
    {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t k = 0; k < brk.size(); ++k) {
            const double x = brk[k];
            const double left = k == 0 ? 0.0 : V(x, Side::Left);
            const double right = k + 1 == brk.size() ? 0.0 : V(x, Side::Right);
            rows.push_back({break_plain(k), cell(left, "force"), cell(right, "force"),
                            detail::cause_at(ctx, line, x)});
        }
        schema::Step step;
        step.title = "Key shear values";
        step.explanation =
            "A concentrated force or reaction causes a vertical jump in the shear diagram equal to "
            "its magnitude. Under a distributed load dV/dx = \u2212w, so the shear varies linearly "
            "under a uniform load and parabolically under a linearly varying load.";
        step.table = make_table({column("x", "length"), column("V just left", "force"),
                                 column("V just right", "force"), "Cause"},
                                rows, "Shear values at the region boundaries.");
        sfd.steps.push_back(std::move(step));
    }
    for (const double xz : V.zeros()) {
        const std::optional<std::size_t> at_break = break_index(xz);
        schema::Step step;
        if (at_break) {
            step.title = "Shear changes sign at x = " + break_plain(*at_break) + " " + unit_text("length");
            step.explanation = "The shear jumps from " + qt(V(xz, Side::Left), "force") + " to " +
                               qt(V(xz, Side::Right), "force") +
                               " at this point, so it passes through zero here and the bending "
                               "moment has a maximum or minimum at this point.";
        } else {
            const std::size_t k = M.index(xz);
            // The position as the printed V(x) gives it: its root, written
            // with the figures at which V(x) so evaluated reads zero.
            double root = dv(xz, "length");
            int digits = 0;
            if (k < v_shown.size()) {
                const Poly& Vs = v_shown[k];
                root = root_near(Vs, root);
                // … where the zero itself reads alike.
                const double exact = dv(xz, "length");
                digits = position_digits(root, [&](const numbers::ReadBack& r) {
                    return std::abs(Vs(r.value)) <= numbers::half_unit(0.0) * (1.0 - 1e-6) &&
                           std::abs(exact - r.value) <= r.half_unit * (1.0 - 1e-6);
                });
            }
            step.title = "Zero shear at x = " + position_plain(root, digits) + " " + unit_text("length");
            step.explanation =
                "The shear is zero here, so the bending moment has a maximum or minimum at this "
                "point.";
            step.equations.push_back(line_eq(
                "V(x) = " +
                    (k < v_results.size() ? v_results[k]
                                          : equations::poly_latex(in_display(V.pieces()[k], "force"), "x", 2,
                                                                  equations::poly_digits(
                                                                      in_display(V.pieces()[k], "force"), {},
                                                                      {dv(xz, "length")}))) +
                    " = 0",
                "governing"));
            step.equations.push_back(
                line_eq("x = " + position_tex(root, digits) + "\\ " + unit("length"), "result"));
        }
        sfd.steps.push_back(std::move(step));
    }
    {
        std::optional<post::polynomial::Point> vmax;
        for (const auto& p : V.extrema()) {
            if (!vmax || std::abs(p.second) > std::abs(vmax->second)) vmax = p;
        }
        schema::Step step;
        step.title = "Shear-force diagram";
        if (vmax) {
            step.explanation = "The maximum shear magnitude is " +
                               qt(std::abs(vmax->second), "force") +
                               " at x = " +
                               (break_index(vmax->first) ? break_plain(*break_index(vmax->first)) + " " + unit_text("length")
                                                         : qt(vmax->first, "length")) +
                               ".";
        }
        step.figure = ctx.fig("sfd", detail::beam_diagram_scene(ctx, "V"),
                              "Shear-force diagram (positive shear plotted above the axis).");
        state_marks(step);
        sfd.steps.push_back(std::move(step));
    }
    ctx.gates.insert_or_assign("sfd", true);
    out.push_back(std::move(sfd));

    // Bending-moment diagram.
    schema::Section bmd{"bmd", heading(start + 2, "Bending-Moment Diagram"), {}};
    {
        schema::Step step;
        step.title = "Moments from the area of the shear diagram";
        step.explanation =
            "Because dM/dx = V, the change in moment between two points equals the area of the "
            "shear diagram between them. An applied couple causes a jump in the moment diagram.";
        // The moments near one point are weighed against those of the
        // regions meeting there: what is below their rounding is 0.
        const auto region_size = [&](std::size_t piece) {
            const double a = brk[piece];
            const double b = brk[piece + 1];
            return std::max({std::abs(M(a, Side::Right)), std::abs(M(b, Side::Left)),
                             std::abs(M((a + b) / 2.0))});
        };
        // The regions meeting at a point, and the end moments of the members
        // it lies on (a pinned end beside the moment at the member's far end).
        const auto size_at = [&](std::size_t point) {
            double size = 0.0;
            if (point > 0) size = std::max(size, region_size(point - 1));
            if (point + 1 < brk.size()) size = std::max(size, region_size(point));
            for (const auto& [id, sp] : line.member_span) {
                if (sp.lo - 1e-9 <= brk[point] && brk[point] <= sp.hi + 1e-9) {
                    size = std::max({size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
                }
            }
            return dv(size, "moment");
        };
        const auto moment = [&](double v, std::size_t point) {
            return numbers::clean(dv(v, "moment"), size_at(point));
        };
        step.equations.push_back(
            line_eq("M(0) = " + num(moment(M(0.0, Side::Right), 0)) + "\\ " + unit("moment"), "governing"));
        const double jump_tol = 1e-9 * (1.0 + M.max_abs());
        // Where a couple makes the moment jump, M(a⁻) is the moment just
        // left of a and M(a⁺) just right of it: each line names the one it
        // holds.
        const auto jumps = [&](std::size_t k) {
            return k > 0 && k + 1 < brk.size() && std::abs(M(brk[k], Side::Right) - M(brk[k], Side::Left)) > jump_tol;
        };
        for (std::size_t k = 1; k < brk.size(); ++k) {
            const double x0 = brk[k - 1];
            const double x1 = brk[k];
            const double area = numbers::clean(dv(V.integrate(x0, x1), "moment"), dv(region_size(k - 1), "moment"));
            const std::string at0 = break_tex(k - 1) + (jumps(k - 1) ? "^{+}" : "");
            const std::string at1 = break_tex(k) + (jumps(k) ? "^{-}" : "");
            // The moment carried in and the area with the figures of
            // coefficients, as many as their sum takes to read as the
            // moment printed.
            const double m0 = moment(M(x0, Side::Right), k - 1);
            const double m1 = moment(M(x1, Side::Left), k);
            const std::string m1_text = num(m1);
            const int figures = numbers::substitution_digits(
                {{1.0, 1.0}}, {0.0},
                [&](int d) {
                    return std::vector<double>{numbers::read_back(numbers::coef(m0, 2, d)).value,
                                               numbers::read_back(numbers::coef(area, 2, d)).value};
                },
                {numbers::read_back(m1_text).value}, {numbers::read_back(m1_text).half_unit},
                numbers::COEF_DIGITS);
            step.equations.push_back(
                line_eq("M(" + at1 + ") = M(" + at0 + ") + \\int V\\,dx = " + numbers::coef(m0, 2, figures) +
                            (area >= 0.0 ? " + " : " - ") + numbers::coef(std::abs(area), 2, figures) + " = " +
                            m1_text + "\\ " + unit("moment"),
                        "simplified"));
            if (jumps(k)) {
                // The moment just right: the moment just left and the jump
                // the couple makes, with the figures their sum needs.
                const double right = moment(M(x1, Side::Right), k);
                const double jump = right - m1;
                const std::string right_text = num(right);
                const int d = numbers::substitution_digits(
                    {{1.0, 1.0}}, {0.0},
                    [&](int g) {
                        return std::vector<double>{numbers::read_back(numbers::coef(m1, 2, g)).value,
                                                   numbers::read_back(numbers::coef(jump, 2, g)).value};
                    },
                    {numbers::read_back(right_text).value}, {numbers::read_back(right_text).half_unit},
                    numbers::COEF_DIGITS);
                const numbers::ReadBack shown_right = numbers::read_back(right_text);
                const bool plain_sum =
                    std::abs(numbers::read_back(m1_text).value + numbers::read_back(num(jump)).value - shown_right.value) <
                    1e-6 * shown_right.half_unit;
                const std::string left_text = plain_sum ? m1_text : numbers::coef(m1, 2, d);
                const std::string jump_text = plain_sum ? num(std::abs(jump)) : numbers::coef(std::abs(jump), 2, d);
                step.equations.push_back(line_eq("\\mathrm{Applied\\ couple:}\\ M(" + break_tex(k) + "^{+}) = M(" +
                                                     at1 + ")" + (jump >= 0.0 ? " + " : " - ") + jump_text +
                                                     " = " + left_text + (jump >= 0.0 ? " + " : " - ") + jump_text +
                                                     " = " + right_text + "\\ " + unit("moment"),
                                                 "simplified"));
            }
        }
        bmd.steps.push_back(std::move(step));
    }
    // The size of the moments about x: the largest of the members whose
    // span holds it.
    const double near = 1e-9 * (1.0 + line.length);
    const auto member_size = [&](double x) {
        double size = 0.0;
        for (const auto& [id, sp] : line.member_span) {
            if (sp.lo - near <= x && x <= sp.hi + near) {
                for (int k = 0; k <= 16; ++k) size = std::max(size, std::abs(M(sp.lo + (sp.hi - sp.lo) * k / 16.0)));
                size = std::max({size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
            }
        }
        return size;
    };
    {
        schema::Step step;
        step.title = "Bending-moment diagram";
        step.explanation =
            "Between point loads the moment varies linearly; under a uniform load it is parabolic; "
            "under a linearly varying load it is cubic.";
        const auto mx = M.max();
        const auto mn = M.min();
        // (An extreme that is rounding beside the moments about it, the
        // 2.5 × 10⁻⁹ kN·m an iteration leaves at a pinned end, is none.)
        if (mx.second > 1e-9 && numbers::clean_beside(mx.second, member_size(mx.first)) != 0.0) {
            step.equations.push_back(line_eq("M_{max}^{+} = " + q(mx.second, "moment") +
                                                 "\\ \\mathrm{at}\\ x = " + extreme_at(M, mx.first, mx.second, "moment"),
                                             "result"));
        }
        if (mn.second < -1e-9 && numbers::clean_beside(mn.second, member_size(mn.first)) != 0.0) {
            step.equations.push_back(line_eq("M_{max}^{-} = " + q(mn.second, "moment") +
                                                 "\\ \\mathrm{at}\\ x = " + extreme_at(M, mn.first, mn.second, "moment"),
                                             "result"));
        }
        // A point of contraflexure is where M passes through zero, changing
        // its sign; at a couple M may change sign by a jump without passing
        // through zero, and the note says that apart.  A zero counts where
        // M on each side of it, up to the next zero or break, reaches beyond
        // the rounding of the moments of the member it lies on.
        std::vector<std::string> zeros, couples;
        struct ZeroPoint {
            double shown;
            int digits;
            bool at_break;
            // The decimals of a point near the start that num() would put
            // in the exponent form (0.03354 ft): written with fixed
            // decimals like the points beside it.  −1 for the others.
            int decimals = -1;
        };
        std::vector<ZeroPoint> zero_points;
        {
            const std::vector<double> found = M.zeros();
            std::vector<double> points(M.breaks().begin(), M.breaks().end());
            points.insert(points.end(), found.begin(), found.end());
            std::sort(points.begin(), points.end());
            const double jump_tol = 1e-9 * (1.0 + M.max_abs());
            // The moment of largest size on (a, b), with its sign.
            const auto largest = [&](double a, double b) {
                double best = 0.0;
                for (int k = 1; k < 16; ++k) {
                    const double v = M(a + (b - a) * k / 16.0);
                    if (std::abs(v) > std::abs(best)) best = v;
                }
                return best;
            };
            // The zeros, and the breaks where M is zero beside the member's
            // moments (at a hinge, say), whichever side the rounding left it.
            std::vector<double> candidates;
            for (const double b : M.breaks()) {
                const double tol = numbers::BESIDE * member_size(b);
                if (std::abs(M(b, Side::Left)) <= tol && std::abs(M(b, Side::Right)) <= tol) candidates.push_back(b);
            }
            for (const double z : found) {
                bool known = false;
                for (const double c : candidates) known = known || std::abs(c - z) <= 1e-7 * (1.0 + line.length);
                if (!known) candidates.push_back(z);
            }
            std::sort(candidates.begin(), candidates.end());
            for (const double z : candidates) {
                if (!(z > 1e-6 && z < line.length - 1e-6)) continue;
                const double left = M(z, Side::Left);
                const double right = M(z, Side::Right);
                const double tol = numbers::BESIDE * member_size(z);
                // Two sides that each read zero beside the member's moments
                // (a hinge an iterative method leaves a rounding off zero on
                // one side) are no jump: M passes through zero there.
                const bool zero_both = std::abs(left) <= tol && std::abs(right) <= tol;
                if (std::abs(right - left) > jump_tol && !zero_both) {
                    if (left * right < 0.0 && std::abs(left) > tol && std::abs(right) > tol) {
                        couples.push_back("x = " + qt(z, "length"));
                    }
                    continue;
                }
                double before = 0.0, after = line.length;
                for (const double p : points) {
                    if (p < z - 1e-7 * (1.0 + line.length)) before = p;
                    if (p > z + 1e-7 * (1.0 + line.length)) {
                        after = p;
                        break;
                    }
                }
                const double l = largest(before, z);
                const double r = largest(z, after);
                if (l * r < 0.0 && std::abs(l) > tol && std::abs(r) > tol) {
                    // The zero of the region's M(x) as printed, written with
                    // the figures at which M(x) so evaluated reads zero.
                    double shown = dv(z, "length");
                    // At a break (a hinge, say) it is the break as the
                    // region titles write it, where their M(x) read zero.
                    std::optional<std::size_t> at_break;
                    for (std::size_t b = 0; b < brk.size(); ++b) {
                        if (std::abs(brk[b] - z) <= 1e-7 * (1.0 + line.length)) at_break = b;
                    }
                    const std::size_t piece = M.index(z);
                    const bool printed = !at_break && piece < m_shown.size();
                    if (printed) shown = root_near(m_shown[piece], shown);
                    // The point as written lies within its last digit of that
                    // zero, and the moment there reads zero too: the zero
                    // of the printed M(x) and the moment's own may differ
                    // by less than the printed coefficients' rounding, which
                    // no count of figures of the position can close.
                    const auto reads_zero = [](double m) {
                        return std::abs(m) <= numbers::half_unit(0.0) * (1.0 - 1e-6);
                    };
                    // Where the printed M(x) strays from the moment's own by
                    // more than their rounding about the point, the reader's
                    // check alone, on the printed M(x), sets the figures.
                    const auto holds = [&](const numbers::ReadBack& r, bool own_too) {
                        const double own = dv(M(units::from_display(r.value, "length")), "moment");
                        return (!own_too || reads_zero(own)) && (!printed || reads_zero(m_shown[piece](r.value))) &&
                               std::abs(shown - r.value) <= r.half_unit * (1.0 - 1e-6);
                    };
                    int digits = 0;
                    if (at_break) {
                        digits = break_digits[*at_break];
                    } else {
                        digits = position_digits(shown, [&](const numbers::ReadBack& r) { return holds(r, true); });
                        if (!holds(numbers::read_back(position_plain(shown, digits)), true)) {
                            digits = position_digits(shown, [&](const numbers::ReadBack& r) { return holds(r, false); });
                        }
                    }
                    int decimals = -1;
                    if (!at_break && position_plain(shown, digits).find("\u00d7") != std::string::npos) {
                        for (const bool own_too : {true, false}) {
                            for (int d = 2; d <= 12 && decimals < 0; ++d) {
                                if (holds(numbers::read_back(numbers::fixed_text(shown, d)), own_too)) decimals = d;
                            }
                            if (decimals >= 0) break;
                        }
                    }
                    if (at_break) shown = dv(brk[*at_break], "length");
                    zero_points.push_back({shown, digits, at_break.has_value(), decimals});
                }
            }
            // The points written alike, each with the decimals of the one
            // that needs most (more decimals only bring a point nearer its
            // zero): a note that lists 1.569 beside 6.3226, or a hinge's 7.50
            // beside 13.299, reads as two precisions of one kind of number.
            // A break keeps the text of the region titles unless its value
            // reads the same with the more decimals (7.50 as 7.500; a hinge
            // at 2 m shown as 6.56 ft stays 6.56, the end its regions print).
            const auto decimals_of = [](const std::string& t) -> std::optional<int> {
                if (t.find("\u00d7") != std::string::npos) return std::nullopt;
                const std::size_t dot = t.find('.');
                return dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
            };
            int most = 0;
            for (const ZeroPoint& z : zero_points) {
                if (z.decimals >= 0) most = std::max(most, z.decimals);
                else if (const auto d = decimals_of(position_plain(z.shown, z.digits))) most = std::max(most, *d);
            }
            const auto widened = [&](const ZeroPoint& z, const std::string& text) {
                const std::string wide = numbers::fixed_text(z.shown, most);
                if (!z.at_break) return wide;
                const double as_titled = numbers::read_back(text).value;
                return numbers::read_back(wide).value == as_titled ? wide : text;
            };
            for (const ZeroPoint& z : zero_points) {
                std::string text = z.decimals >= 0 ? numbers::fixed_text(z.shown, most) : position_plain(z.shown, z.digits);
                if (decimals_of(text)) text = widened(z, text);
                zeros.push_back("x = " + text + " " + unit_text("length"));
            }
        }
        std::string note;
        if (!zeros.empty()) note = "Points of contraflexure (M = 0): " + join(zeros, ", ");
        if (!couples.empty()) {
            note += std::string(note.empty() ? "" : "; ") + "M changes sign at the couple" +
                    (couples.size() > 1 ? "s" : "") + " at " + join(couples, ", ") +
                    " by a jump, without passing through zero";
        }
        if (!note.empty()) step.note = note;
        step.figure = ctx.fig("bmd", detail::beam_diagram_scene(ctx, "M"),
                              "Bending-moment diagram (sagging moment plotted above the axis).");
        state_marks(step);
        bmd.steps.push_back(std::move(step));
    }
    ctx.gates.insert_or_assign("bmd", true);
    out.push_back(std::move(bmd));
    return out;
}

}  // namespace internal

}  // namespace solution::post_sections
