#include "solver/deflection/beam_line.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "core/angle.hpp"
#include "engine/analysis_checks.hpp"
#include "solver/loads.hpp"

namespace solver::deflection {
namespace {

using post::polynomial::Piecewise;
using post::polynomial::Poly;

// Σ k_j·(x − at)^j for the coefficients k (lowest power first).
Poly shifted(const std::vector<double>& k, double at) {
    Poly out = Poly::of(0.0);
    for (std::size_t j = 0; j < k.size(); ++j) {
        out = out + Poly::shifted_power(at, static_cast<int>(j), k[j]);
    }
    return out;
}

}  // namespace

std::optional<RelativeRigidity> relative_rigidity(const model::structure::StructuralModel& model) {
    std::optional<RelativeRigidity> out;
    if (!engine::analysis_checks::sections_without_material(model)) return out;
    for (const auto& m : model.members()) {
        if (m.axial_only()) continue;
        if (!out || *m.I() < out->I) out = RelativeRigidity{m.id(), *m.I()};
    }
    return out;
}

double rigidity(const model::structure::Member& m, const std::optional<RelativeRigidity>& relative) {
    if (m.has_EI()) return *m.E() * *m.I();
    if (relative && m.I().has_value() && *m.I() > 0.0) return *m.I() / relative->I;
    return 1.0;
}

BeamLine::BeamLine(const model::structure::StructuralModel& model,
                   const result::AnalysisResult& result) {
    order = engine::analysis_checks::beam_axis(model);
    const auto& members = model.members();
    if (!members.empty()) {
        const auto g = model.geometry(members.front());
        c = g.c;
        s = g.s;
    }
    if (!order.empty()) {
        const auto& n0 = model.node(order.front());
        for (int id : order) {
            const auto& n = model.node(id);
            X.insert_or_assign(id, (n.x() - n0.x()) * c + (n.y() - n0.y()) * s);
        }
        length = X.at(order.back());
    }

    // Members in axis order; each moment piece carried onto the axis.
    std::vector<const model::structure::Member*> sorted;
    for (const auto& m : members) sorted.push_back(&m);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) {
        return std::min(X.at(a->i()), X.at(a->j())) < std::min(X.at(b->i()), X.at(b->j()));
    });
    struct Piece {
        double start, end;
        Poly g;
        double ei;
    };
    std::vector<Piece> pieces;
    const std::optional<RelativeRigidity> relative = relative_rigidity(model);
    for (const auto* m : sorted) {
        const auto& f = result.fields.at(m->id());
        const double xi = X.at(m->i());
        const double xj = X.at(m->j());
        const Span span{std::min(xi, xj), std::max(xi, xj), xi > xj};
        member_span.insert_or_assign(m->id(), span);
        const double ei = rigidity(*m, relative);
        const auto& br = f.M.breaks();
        for (std::size_t k = 0; k + 1 < br.size(); ++k) {
            const double a = br[k];
            const double b = br[k + 1];
            const std::vector<double>& ck = f.M.pieces()[k].c();
            if (!span.flip) {
                pieces.push_back({span.lo + a, span.lo + b, shifted(ck, span.lo), ei});
            } else {
                std::vector<double> alt(ck);
                for (std::size_t j = 1; j < alt.size(); j += 2) alt[j] = -alt[j];
                pieces.push_back({span.hi - b, span.hi - a, -shifted(alt, span.hi), ei});
            }
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.start < b.start; });
    std::vector<double> breaks;
    std::vector<Poly> mp, ep, cp;
    std::set<double> eis;
    if (!pieces.empty()) breaks.push_back(pieces.front().start);
    for (const Piece& p : pieces) {
        breaks.push_back(p.end);
        mp.push_back(p.g);
        ep.push_back(Poly::of(p.ei));
        cp.push_back(p.g * (1.0 / p.ei));
        eis.insert(p.ei);
    }
    M = Piecewise(breaks, mp);
    EI = Piecewise(breaks, ep);
    constant_EI = eis.size() == 1;
    curv = Piecewise(breaks, cp);

    // Supports: the last support listed at a joint counts.
    std::map<int, const model::structure::Support*> support_at;
    for (const auto& sp : model.supports()) support_at[sp.node()] = &sp;
    const std::vector<int> vertical = engine::analysis_checks::vertical_supports(model);
    for (int id : order) {
        if (std::find(vertical.begin(), vertical.end(), id) != vertical.end()) vsup.push_back(id);
        const auto it = support_at.find(id);
        if (it != support_at.end()) {
            const auto comps = it->second->components();
            if (std::find(comps.begin(), comps.end(), "Mz") != comps.end()) fixed.push_back(id);
        }
    }
    for (std::size_t k = 1; k + 1 < order.size(); ++k) {
        const int id = order[k];
        bool released = false;
        for (const auto& m : members) {
            if ((m.i() == id && m.release_i()) || (m.j() == id && m.release_j())) released = true;
        }
        if (released && std::find(fixed.begin(), fixed.end(), id) == fixed.end()) {
            hinges.push_back(id);
        }
    }
}

std::optional<int> BeamLine::node_at(double x) const {
    for (int id : order) {
        if (std::abs(X.at(id) - x) < 1e-9) return id;
    }
    return std::nullopt;
}

namespace detail {

std::vector<double> taylor(const Poly& p, double x0) {
    std::vector<double> out;
    Poly d = p;
    double fact = 1.0;
    const std::size_t n = p.c().size();
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back(d(x0) / fact);
        d = d.derivative();
        fact *= static_cast<double>(k + 1);
    }
    return out;
}

}  // namespace detail

std::vector<Term> macaulay_terms(const model::structure::StructuralModel& model,
                                 const BeamLine& line, const result::AnalysisResult& result) {
    const double c = line.c;
    const double s = line.s;
    const auto transverse = [&](double fx, double fy) { return -fx * s + fy * c; };
    std::vector<Term> terms;

    for (const result::ReactionEntry& r : result.reactions) {
        if (!line.X.contains(r.node)) continue;
        const double x = line.X.at(r.node);
        if (r.component == "Mz") {
            terms.push_back({-r.value, x, 0, {"reaction", r.node, "Mz"}});
            continue;
        }
        double fx = 0.0, fy = 0.0;
        if (r.component == "Rx") {
            fx = r.value;
        } else if (r.component == "Ry") {
            fy = r.value;
        } else {
            const double t = core::radians(r.direction_deg());
            fx = r.value * std::cos(t);
            fy = r.value * std::sin(t);
        }
        const double Q = transverse(fx, fy);
        if (std::abs(Q) > 1e-12) terms.push_back({Q, x, 1, {"reaction", r.node, r.component}});
    }

    for (const auto& ld : model.nodal_loads()) {
        if (!line.X.contains(ld.node())) continue;
        const double x = line.X.at(ld.node());
        const double Q = transverse(ld.fx(), ld.fy());
        if (std::abs(Q) > 1e-12) terms.push_back({Q, x, 1, {"nodal", ld.id(), ""}});
        if (std::abs(ld.mz()) > 1e-12) terms.push_back({-ld.mz(), x, 0, {"nodal", ld.id(), ""}});
    }

    for (const auto& ld : model.member_loads()) {
        const Span& sp = line.member_span.at(ld.member());
        const auto map = [&](double t) { return sp.flip ? sp.hi - t : sp.lo + t; };
        const TermSource src{"load", ld.id(), ""};
        if (ld.kind() == "point") {
            terms.push_back({ld.p() * transverse(ld.dx(), ld.dy()), map(ld.a()), 1, src});
        } else if (ld.kind() == "moment") {
            terms.push_back({-ld.p(), map(ld.a()), 0, src});
        } else {
            const double qdir = transverse(ld.dx(), ld.dy());
            const Poly w = loads::intensity_poly(ld);
            const double ma = map(ld.a());
            const double mb = map(ld.b().value_or(ld.a()));
            const double a = std::min(ma, mb);
            const double b = std::max(ma, mb);
            Poly q = Poly::of(0.0);
            const auto& wk = w.c();
            for (std::size_t k = 0; k < wk.size(); ++k) {
                const int n = static_cast<int>(k);
                q = q + (sp.flip ? Poly::shifted_power(sp.hi, n, (k % 2 == 0 ? 1.0 : -1.0) * wk[k])
                                 : Poly::shifted_power(sp.lo, n, wk[k]));
            }
            q = q * qdir;
            for (const auto& [start, sign] : {std::pair{a, 1.0}, std::pair{b, -1.0}}) {
                const std::vector<double> alpha = detail::taylor(q, start);
                for (std::size_t k = 0; k < alpha.size(); ++k) {
                    if (std::abs(alpha[k]) > 1e-14) {
                        const double div = static_cast<double>((k + 1) * (k + 2));
                        terms.push_back(
                            {sign * alpha[k] / div, start, static_cast<int>(k) + 2, src});
                    }
                }
            }
        }
    }

    std::erase_if(terms, [&](const Term& t) { return !(t.a < line.length - 1e-9); });
    std::stable_sort(terms.begin(), terms.end(), [](const Term& x, const Term& y) {
        if (x.a != y.a) return x.a < y.a;
        return -x.n < -y.n;
    });
    return terms;
}

double eval_terms(const std::vector<Term>& terms, double x, int extra_power) {
    double total = 0.0;
    for (const Term& t : terms) {
        if (x < t.a - 1e-12) continue;
        double div = 1.0;
        for (int k = 1; k <= extra_power; ++k) div *= static_cast<double>(t.n + k);
        total += t.coef * std::pow(x - t.a, t.n + extra_power) / div;
    }
    return total;
}

}  // namespace solver::deflection
