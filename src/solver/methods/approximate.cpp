#include "solver/methods/approximate.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <set>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "solution/labels.hpp"
#include "solver/loads.hpp"
#include "solver/methods/common.hpp"

namespace solver::methods::approximate {

using model::structure::Member;
using model::structure::StructuralModel;
using model::structure::Support;

namespace {

const char* const MSG_NOT_ORTHOGONAL =
    "Approximate methods need vertical columns and horizontal beams.";
const char* const MSG_NO_SUPPORTS =
    "The approximate methods need a frame standing on supports at its column bases; this "
    "model has no supports.";
const char* const MSG_MISSING_JOINT =
    "The approximate methods need every member and support to stand at a joint of the model.";
const char* const MSG_MIXED_BASES =
    "The ground-story column bases mix fixed and pinned supports, so the inflection points of "
    "that story are not defined by the approximate methods. Use an exact method.";
const char* const MSG_TRUSS_MEMBER =
    "The approximate methods need rigid joints; pin-ended (truss) members are not allowed.";
const char* const MSG_HINGE =
    "The approximate methods need rigid joints; internal hinges (member-end releases) other "
    "than at the column bases are not allowed.";

double height(const StructuralModel& model, int node_id) { return model.node(node_id).y(); }

}  // namespace

std::string _label(const StructuralModel& model, int node_id, const JointNamer& namer) {
    try {
        if (namer) return namer(model, node_id);
        return solution::labels::make_labels(model).n(node_id);
    } catch (const std::exception&) {
        // Fall back to the id below.
    }
    return core::num::integer(node_id);
}

int _bottom(const StructuralModel& model, const Member& col) {
    return height(model, col.i()) < height(model, col.j()) ? col.i() : col.j();
}

int _top(const StructuralModel& model, const Member& col) {
    return height(model, col.j()) > height(model, col.i()) ? col.j() : col.i();
}

void _ground_inflection(const StructuralModel& model, Story& story, const JointNamer& namer) {
    std::set<int> bases;
    std::vector<std::string> kinds;
    for (const Member& col : story.columns) {
        const int nb = _bottom(model, col);
        bases.insert(nb);
        const std::optional<Support> sup = model.support_at(nb);
        const bool base_release = col.i() == nb ? col.release_i() : col.release_j();
        if (!sup || (sup->kind() != "fixed" && sup->kind() != "pin") || !sup->released().empty()) {
            const std::string what = sup ? "a " + sup->kind() : "unsupported";
            throw core::ValueError("The column base at joint " + _label(model, nb, namer) + " is " +
                                   what +
                                   ". The portal and cantilever methods need every "
                                   "ground-story column base to be fixed or pinned.");
        }
        kinds.push_back(sup->kind() == "pin" || base_release ? "pinned" : "fixed");
    }
    for (const Support& sup : model.supports()) {
        if (!bases.contains(sup.node())) {
            throw core::ValueError("The support at joint " + _label(model, sup.node(), namer) +
                                   " is not at a ground-story column base; the approximate "
                                   "methods apply only to frames supported at their column "
                                   "bases.");
        }
    }
    if (kinds.empty()) return;  // only reached for a story without columns
    for (const std::string& kind : kinds) {
        if (kind != kinds.front()) throw core::ValueError(MSG_MIXED_BASES);
    }
    story.base = kinds.front();
    story.y0 = kinds.front() == "pinned" ? 0.0 : story.h / 2.0;
}

void _check_releases(const StructuralModel& model, const std::vector<Story>& stories) {
    std::unordered_map<int, int> ground;  // column id -> base joint
    if (!stories.empty()) {
        for (const Member& col : stories.front().columns) ground[col.id()] = _bottom(model, col);
    }
    for (const Member& m : model.members()) {
        if (m.role() == "truss") throw core::ValueError(MSG_TRUSS_MEMBER);
        const auto base = ground.find(m.id());
        // The only release allowed is at the base joint of a ground-story column.
        const auto allowed_at = [&](int joint) {
            return base != ground.end() && base->second == joint;
        };
        if (m.release_i() && !allowed_at(m.i())) throw core::ValueError(MSG_HINGE);
        if (m.release_j() && !allowed_at(m.j())) throw core::ValueError(MSG_HINGE);
    }
}

FrameLayout _frame_layout(const StructuralModel& model, const JointNamer& namer) {
    FrameLayout layout;

    // 1. Columns and beams; the column test comes first.
    for (const Member& m : model.members()) {
        if (!model.has_node(m.i()) || !model.has_node(m.j())) {
            throw core::ValueError(MSG_MISSING_JOINT);
        }
        const auto geo = model.geometry(m);
        if (std::abs(geo.c) < TOL) {
            layout.cols.push_back(m);
        } else if (std::abs(geo.s) < TOL) {
            layout.beams.push_back(m);
        } else {
            throw core::ValueError(MSG_NOT_ORTHOGONAL);
        }
    }

    // 2. Base level: the lowest support joint.
    if (model.supports().empty()) throw core::ValueError(MSG_NO_SUPPORTS);
    for (const Support& sup : model.supports()) {
        if (!model.has_node(sup.node())) throw core::ValueError(MSG_MISSING_JOINT);
    }
    double base_level = height(model, model.supports().front().node());
    for (const Support& sup : model.supports()) {
        base_level = std::min(base_level, height(model, sup.node()));
    }

    // 3. Levels: beam-end heights rounded to 6 decimals, distinct, ascending.
    std::set<double> level_set;
    for (const Member& beam : layout.beams) {
        level_set.insert(core::num::round_to(height(model, beam.i()), 6));
        level_set.insert(core::num::round_to(height(model, beam.j()), 6));
    }
    layout.levels.assign(level_set.begin(), level_set.end());

    // 4. One story per level.  The lower and upper end heights of each
    // column, found once.
    std::vector<std::pair<double, double>> spans;
    spans.reserve(layout.cols.size());
    for (const Member& col : layout.cols) {
        const double y1 = height(model, col.i());
        const double y2 = height(model, col.j());
        spans.emplace_back(std::min(y1, y2), std::max(y1, y2));
    }
    double prev = base_level;
    for (double lv : layout.levels) {
        Story story;
        for (std::size_t k = 0; k < layout.cols.size(); ++k) {
            const auto [ya, yb] = spans[k];
            if (std::abs(ya - prev) < TOL && std::abs(yb - lv) < TOL)
                story.columns.push_back(layout.cols[k]);
        }
        std::stable_sort(story.columns.begin(), story.columns.end(),
                         [&](const Member& a, const Member& b) {
                             return model.node(a.i()).x() < model.node(b.i()).x();
                         });
        story.bottom = prev;
        story.top = lv;
        story.h = lv - prev;
        story.y0 = (lv - prev) / 2.0;
        layout.stories.push_back(std::move(story));
        prev = lv;
    }

    // 5. Ground-story inflection, when the ground story has columns.
    if (!layout.stories.empty() && !layout.stories.front().columns.empty()) {
        _ground_inflection(model, layout.stories.front(), namer);
    }

    // 6. Releases and truss members, in every case.
    _check_releases(model, layout.stories);
    return layout;
}

// ---------------------------------------------------------------------------
// Load resultants above a horizontal cut

std::optional<RangeAbove> _member_range_above(const StructuralModel& model, const Member& m,
                                              double y_cut) {
    const auto geo = model.geometry(m);
    const double yi = height(model, m.i());
    if (std::abs(geo.s) < TOL) {
        if (yi > y_cut + TOL) return RangeAbove{0.0, geo.L, std::nullopt};
        return std::nullopt;
    }
    const double x_cut = (y_cut - yi) / geo.s;
    double a = 0.0;
    double b = geo.L;
    if (geo.s > 0.0) {
        a = std::max(0.0, x_cut);
    } else {
        b = std::min(geo.L, x_cut);
    }
    if (b > a + TOL) return RangeAbove{a, b, x_cut};
    return std::nullopt;
}

Resultant _segment_actions(const StructuralModel& model, const Member& m, double a, double b,
                           double px, double py, std::optional<double> skip) {
    const solver::loads::LocalLoads ll = solver::loads::local_loads(model, m.id());
    const auto geo = model.geometry(m);
    const double c = geo.c;
    const double s = geo.s;
    const auto& ni = model.node(m.i());
    const double eps = 1e-9 * std::max(1.0, geo.L);
    double Fx = 0.0, Fy = 0.0, Mz = 0.0;

    // A concentrated load at the cut is left to the part below it.
    const auto taken = [&](double x) {
        if (x < a - eps || x > b + eps) return false;
        return !(skip.has_value() && std::abs(x - *skip) <= eps);
    };

    for (const solver::loads::PointLoad& p : ll.points) {
        if (!taken(p.x)) continue;
        const double gx = p.px * c - p.py * s;
        const double gy = p.px * s + p.py * c;
        const double rx = ni.x() + p.x * c - px;
        const double ry = ni.y() + p.x * s - py;
        Fx += gx;
        Fy += gy;
        Mz += rx * gy - ry * gx;
    }
    for (const solver::loads::CoupleLoad& cp : ll.couples) {
        if (taken(cp.x)) Mz += cp.C;
    }

    // Distributed intensities, clipped to [a, b] exactly.  The moment is
    // formed from the load W and its first moment Wx about end i, so a piece
    // whose load is zero still gives its couple.
    const post::polynomial::Poly xpoly = post::polynomial::Poly::of(0.0, 1.0);
    const auto add_field = [&](const post::polynomial::Piecewise& q, double dgx, double dgy) {
        const auto& br = q.breaks();
        for (std::size_t k = 0; k + 1 < br.size(); ++k) {
            const double lo = std::max(a, br[k]);
            const double hi = std::min(b, br[k + 1]);
            if (hi <= lo) continue;
            const post::polynomial::Poly& piece = q.pieces()[k];
            const post::polynomial::Poly Q = piece.integral();
            const post::polynomial::Poly Qm = (piece * xpoly).integral();
            const double W = Q(hi) - Q(lo);
            const double Wx = Qm(hi) - Qm(lo);
            Fx += W * dgx;
            Fy += W * dgy;
            Mz += dgy * ((ni.x() - px) * W + c * Wx) - dgx * ((ni.y() - py) * W + s * Wx);
        }
    };
    add_field(ll.qx, c, s);
    add_field(ll.qy, -s, c);
    return {Fx, Fy, Mz};
}

Resultant _loads_above(const StructuralModel& model, double y_cut, double px) {
    double Fx = 0.0, Fy = 0.0, Mz = 0.0;
    for (const auto& ld : model.nodal_loads()) {
        const auto& n = model.node(ld.node());
        if (n.y() > y_cut + TOL) {
            Fx += ld.fx();
            Fy += ld.fy();
            Mz += ld.mz() + (n.x() - px) * ld.fy() - (n.y() - y_cut) * ld.fx();
        }
    }
    std::set<int> loaded;
    for (const auto& ml : model.member_loads()) loaded.insert(ml.member());
    for (const Member& m : model.members()) {
        if (!loaded.contains(m.id())) continue;
        const std::optional<RangeAbove> rng = _member_range_above(model, m, y_cut);
        if (!rng) continue;
        const Resultant g = _segment_actions(model, m, rng->a, rng->b, px, y_cut, rng->x_cut);
        Fx += g[0];
        Fy += g[1];
        Mz += g[2];
    }
    return {Fx, Fy, Mz};
}

double _story_shear(const StructuralModel& model, double y_cut) {
    return _loads_above(model, y_cut)[0];
}

std::pair<double, double> _column_segments(const StructuralModel& model, const Member& col,
                                           double y0) {
    const auto geo = model.geometry(col);
    const auto& nb = model.node(_bottom(model, col));
    const auto& nt = model.node(_top(model, col));
    double up_a = 0.0, up_b = 0.0, dn_a = 0.0, dn_b = 0.0, x_cut = 0.0;
    if (geo.s > 0.0) {  // end i is the bottom
        up_a = y0;
        up_b = geo.L;
        dn_a = 0.0;
        dn_b = y0;
        x_cut = y0;
    } else {  // end i is the top
        up_a = 0.0;
        up_b = geo.L - y0;
        dn_a = geo.L - y0;
        dn_b = geo.L;
        x_cut = geo.L - y0;
    }
    double m_up = 0.0;
    double m_dn = 0.0;
    if (up_b > up_a + TOL) {
        m_up = _segment_actions(model, col, up_a, up_b, nt.x(), nt.y(), x_cut)[2];
    }
    if (dn_b > dn_a + TOL) {
        m_dn = _segment_actions(model, col, dn_a, dn_b, nb.x(), nb.y())[2];
    }
    return {m_up, m_dn};
}

// ---------------------------------------------------------------------------
// Member end moments and the equilibrium gate

std::pair<double, double> _column_end_moments(const StructuralModel& model, const Member& col,
                                              double h, double y0, double V_c) {
    const auto [m_up, m_dn] = _column_segments(model, col, y0);
    const double M_top = V_c * (h - y0) - m_up;
    const double M_bot = V_c * y0 - m_dn;
    if (_bottom(model, col) == col.i()) return {M_bot, M_top};
    return {M_top, M_bot};
}

double _end_at(const EndMomentMap& col_moments, const StructuralModel& model, int node) {
    double total = 0.0;
    for (const auto& [id, pair] : col_moments) {
        const Member& m = model.member(id);
        if (m.i() == node) {
            total += pair.first;
        } else if (m.j() == node) {
            total += pair.second;
        }
    }
    return total;
}

namespace {

double left_x(const StructuralModel& model, const Member& beam) {
    return std::min(model.node(beam.i()).x(), model.node(beam.j()).x());
}

int left_joint(const StructuralModel& model, const Member& beam) {
    return model.node(beam.i()).x() <= model.node(beam.j()).x() ? beam.i() : beam.j();
}

int right_joint(const StructuralModel& model, const Member& beam) {
    return left_joint(model, beam) == beam.i() ? beam.j() : beam.i();
}

// The beams whose end-i joint lies within TOL of `level`, by left x (stable).
std::vector<Member> level_beams(const StructuralModel& model, const std::vector<Member>& beams,
                                double level) {
    std::vector<Member> out;
    for (const Member& b : beams) {
        if (std::abs(height(model, b.i()) - level) < TOL) out.push_back(b);
    }
    std::stable_sort(out.begin(), out.end(), [&](const Member& p, const Member& q) {
        return left_x(model, p) < left_x(model, q);
    });
    return out;
}

}  // namespace

std::vector<BeamSpan> _level_spans(const StructuralModel& model, const std::vector<Member>& beams,
                                   double level) {
    std::vector<BeamSpan> out;
    for (const Member& b : level_beams(model, beams, level)) {
        const int joint = left_joint(model, b);
        // A joint inside a span: the beam before it ends there, and nothing
        // but the two beams meets it.
        const bool inside = !out.empty() &&
                            right_joint(model, out.back().members.back()) == joint &&
                            model.members_at(joint).size() == 2 && !model.support_at(joint);
        if (!inside) out.push_back(BeamSpan{});
        out.back().members.push_back(b);
        out.back().length += model.geometry(b).L;
    }
    return out;
}

std::pair<EndMomentMap, double> _beam_joint_moments(const StructuralModel& model,
                                                    const std::vector<Member>& beams,
                                                    const EndMomentMap& col_moments, double level) {
    const std::vector<Member> lv_beams = level_beams(model, beams, level);
    if (lv_beams.empty()) return {EndMomentMap{}, 0.0};
    const auto nb = static_cast<core::linalg::Index>(lv_beams.size());

    std::vector<int> joints;
    for (const Member& b : lv_beams) {
        for (int n : {b.i(), b.j()}) {
            if (std::find(joints.begin(), joints.end(), n) == joints.end()) joints.push_back(n);
        }
    }
    std::stable_sort(joints.begin(), joints.end(),
                     [&](int p, int q) { return model.node(p).x() < model.node(q).x(); });
    const auto J = static_cast<core::linalg::Index>(joints.size());
    std::unordered_map<int, core::linalg::Index> jrow;
    for (core::linalg::Index r = 0; r < J; ++r) jrow[joints[static_cast<std::size_t>(r)]] = r;

    core::linalg::Matrix C = core::linalg::Matrix::Zero(J, 2 * nb);
    for (core::linalg::Index k = 0; k < nb; ++k) {
        const Member& b = lv_beams[static_cast<std::size_t>(k)];
        C(jrow.at(b.i()), 2 * k) = 1.0;
        C(jrow.at(b.j()), 2 * k + 1) = 1.0;
    }
    // The assumptions of each span, one row per member: D·x = e.  With the
    // moments (ML, MR) at a member's left and right ends (counter-clockwise
    // on the member), its bending moment at s from its left end is
    // m(s) = (ML + MR)·s/L − ML and its shear (ML + MR)/L.
    std::unordered_map<int, core::linalg::Index> col_of;
    for (core::linalg::Index k = 0; k < nb; ++k) col_of[lv_beams[static_cast<std::size_t>(k)].id()] = k;
    const auto left_col = [&](const Member& b) {
        return 2 * col_of.at(b.id()) + (left_joint(model, b) == b.i() ? 0 : 1);
    };
    const auto right_col = [&](const Member& b) {
        return 2 * col_of.at(b.id()) + (left_joint(model, b) == b.i() ? 1 : 0);
    };
    core::linalg::Matrix D = core::linalg::Matrix::Zero(nb, 2 * nb);
    core::linalg::Vector e = core::linalg::Vector::Zero(nb);
    core::linalg::Index row = 0;
    for (const BeamSpan& span : _level_spans(model, beams, level)) {
        // Zero moment at the middle of the span, scaled so that a span of
        // one member reads ML − MR = 0.
        double start = 0.0;
        for (std::size_t p = 0; p < span.members.size(); ++p) {
            const Member& b = span.members[p];
            const double L = model.geometry(b).L;
            const bool last = p + 1 == span.members.size();
            if (last || start + L >= span.length / 2.0) {
                const double t = (span.length / 2.0 - start) / L;
                D(row, left_col(b)) = 2.0 * (1.0 - t);
                D(row, right_col(b)) = -2.0 * t;
                ++row;
                break;
            }
            start += L;
        }
        // Across each joint inside the span the shear goes on, less the
        // joint's vertical load: (ML + MR)/L on the left minus the same on
        // the right equals −Fy.
        for (std::size_t p = 0; p + 1 < span.members.size(); ++p) {
            const Member& a = span.members[p];
            const Member& b = span.members[p + 1];
            const double La = model.geometry(a).L;
            const double Lb = model.geometry(b).L;
            D(row, left_col(a)) += 1.0 / La;
            D(row, right_col(a)) += 1.0 / La;
            D(row, left_col(b)) -= 1.0 / Lb;
            D(row, right_col(b)) -= 1.0 / Lb;
            double fy = 0.0;
            for (const auto& ld : model.nodal_loads_at(right_joint(model, a))) fy += ld.fy();
            e(row) = -fy;
            ++row;
        }
    }
    core::linalg::Vector d = core::linalg::Vector::Zero(J);
    for (int n : joints) {
        double mz = 0.0;
        for (const auto& ld : model.nodal_loads_at(n)) mz += ld.mz();
        d(jrow.at(n)) = mz - _end_at(col_moments, model, n);
    }

    // Least Σ(M_i − M_j)² subject to the joint equations C·x = d.
    const core::linalg::Index size = 2 * nb + J;
    core::linalg::Matrix K = core::linalg::Matrix::Zero(size, size);
    K.topLeftCorner(2 * nb, 2 * nb) = 2.0 * D.transpose() * D;
    K.topRightCorner(2 * nb, J) = C.transpose();
    K.bottomLeftCorner(J, 2 * nb) = C;
    core::linalg::Vector rhs = core::linalg::Vector::Zero(size);
    rhs.head(2 * nb) = 2.0 * D.transpose() * e;
    rhs.tail(J) = d;
    const double rcond = std::numeric_limits<double>::epsilon() * static_cast<double>(size);
    const core::linalg::Vector z = core::linalg::lstsq(K, rhs, rcond).x;
    const core::linalg::Vector sol = z.head(2 * nb);

    EndMomentMap out;
    for (core::linalg::Index k = 0; k < nb; ++k) {
        out.insert_or_assign(lv_beams[static_cast<std::size_t>(k)].id(),
                             std::pair<double, double>{sol(2 * k), sol(2 * k + 1)});
    }
    const double deviation = (D * sol - e).cwiseAbs().maxCoeff();
    return {std::move(out), deviation};
}

std::string _gate_message(std::string_view method, double residual) {
    const std::string name = method == "portal_method" ? "portal" : "cantilever";
    return "The " + name +
           "-method assumptions do not satisfy equilibrium for this frame (largest residual " +
           core::num::general(residual, 3) +
           "), so no approximate result is given. Use an exact method such as slope-deflection "
           "or the stiffness method.";
}

result::AnalysisResult _finish(const StructuralModel& model,
                               const engine::types::Classification& /*cls*/,
                               const EndMomentMap& end_moments, core::Value record,
                               std::string_view method) {
    statics::StaticsOptions opts;
    opts.known_moments = end_moments;
    opts.check = false;
    statics::DeterminateResult st = statics::solve_determinate(model, "frame", opts);

    result::AnalysisResult res{true};
    res.reactions = std::move(st.reactions);
    res.end_forces = std::move(st.end_forces);
    res.axial = std::move(st.axial);
    res.record = std::move(record);

    const core::Value checks = common::equilibrium_checks(model, res, "frame");
    const bool satisfied = checks.get("satisfied").as_bool();
    const core::Value* all = checks.find("all_satisfied");
    const bool passed = all != nullptr ? all->as_bool() : satisfied;
    if (passed) return res;

    const core::Value* worst = checks.find("max_residual");
    const double residual = worst != nullptr ? worst->as_number() : 0.0;
    return result::AnalysisResult{false, _gate_message(method, residual), std::string(method)};
}

}  // namespace solver::methods::approximate
