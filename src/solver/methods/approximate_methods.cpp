// The portal and cantilever methods and their records (declared in
// approximate.hpp).
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solver/methods/approximate.hpp"

namespace solver::methods::approximate {

using model::structure::Member;
using model::structure::StructuralModel;

namespace {

// ---------------------------------------------------------------------------
// Record helpers

core::Value base_value(const std::optional<std::string>& base) {
    return base ? core::Value(*base) : core::Value();
}

std::optional<std::string> base_from(const core::Value& v) {
    if (v.is_null()) return std::nullopt;
    return v.as_text();
}

core::Value moments_value(const EndMomentMap& moments) {
    core::Value::Map out;
    for (const auto& [id, pair] : moments) {
        out.insert_or_assign(core::num::integer(id),
                             core::Value(core::Value::List{pair.first, pair.second}));
    }
    return core::Value(std::move(out));
}

EndMomentMap moments_from(const core::Value& v) {
    EndMomentMap out;
    for (const auto& [key, pair] : v.as_map()) {
        const std::optional<std::int64_t> id = core::num::parse_integer(key);
        if (!id) throw core::ValueError("member key '" + key + "' is not an integer");
        out.insert_or_assign(
            static_cast<int>(*id),
            std::pair<double, double>{pair.at(0).as_number(), pair.at(1).as_number()});
    }
    return out;
}

void expect_method(const core::Value& record, std::string_view code) {
    if (record.get("method").as_text() != code) {
        throw core::ValueError("not a " + std::string(code) + " record");
    }
}

double node_x(const StructuralModel& model, int node_id) { return model.node(node_id).x(); }

}  // namespace

// ---------------------------------------------------------------------------
// Records

core::Value PortalRecord::to_value() const {
    core::Value::List story_list;
    for (const PortalStory& st : stories) {
        core::Value::List cols;
        for (const PortalColumn& c : st.columns) {
            core::Value::Map e;
            e.insert_or_assign("member", core::Value(c.member));
            e.insert_or_assign("shear", core::Value(c.shear));
            e.insert_or_assign("moment", core::Value(c.moment));
            e.insert_or_assign("moment_bottom", core::Value(c.moment_bottom));
            cols.emplace_back(std::move(e));
        }
        core::Value::Map e;
        e.insert_or_assign("top", core::Value(st.top));
        e.insert_or_assign("h", core::Value(st.h));
        e.insert_or_assign("V", core::Value(st.V));
        e.insert_or_assign("columns", core::Value(std::move(cols)));
        e.insert_or_assign("y0", core::Value(st.y0));
        e.insert_or_assign("cut", core::Value(st.cut));
        e.insert_or_assign("base", base_value(st.base));
        story_list.emplace_back(std::move(e));
    }
    core::Value::Map out;
    out.insert_or_assign("method", core::Value("portal_method"));
    out.insert_or_assign("stories", core::Value(std::move(story_list)));
    out.insert_or_assign("moments", moments_value(moments));
    out.insert_or_assign("beam_inflection_relaxed", core::Value(beam_inflection_relaxed));
    return core::Value(std::move(out));
}

PortalRecord PortalRecord::from_value(const core::Value& record) {
    expect_method(record, "portal_method");
    PortalRecord out;
    for (const core::Value& e : record.get("stories").as_list()) {
        PortalStory st;
        st.top = e.get("top").as_number();
        st.h = e.get("h").as_number();
        st.V = e.get("V").as_number();
        for (const core::Value& c : e.get("columns").as_list()) {
            st.columns.push_back({static_cast<int>(c.get("member").as_int()),
                                  c.get("shear").as_number(), c.get("moment").as_number(),
                                  c.get("moment_bottom").as_number()});
        }
        st.y0 = e.get("y0").as_number();
        st.cut = e.get("cut").as_number();
        st.base = base_from(e.get("base"));
        out.stories.push_back(std::move(st));
    }
    out.moments = moments_from(record.get("moments"));
    out.beam_inflection_relaxed = record.get("beam_inflection_relaxed").as_bool();
    return out;
}

core::Value CantileverRecord::to_value() const {
    core::Value::List story_list;
    for (const CantileverStory& st : stories) {
        core::Value::List cols;
        for (const CantileverColumn& c : st.columns) {
            core::Value::Map e;
            e.insert_or_assign("member", core::Value(c.member));
            e.insert_or_assign("x", core::Value(c.x));
            e.insert_or_assign("N", core::Value(c.N));
            cols.emplace_back(std::move(e));
        }
        core::Value::Map e;
        e.insert_or_assign("top", core::Value(st.top));
        e.insert_or_assign("mid", core::Value(st.mid));
        e.insert_or_assign("Mot", core::Value(st.Mot));
        e.insert_or_assign("xbar", core::Value(st.xbar));
        e.insert_or_assign("columns", core::Value(std::move(cols)));
        e.insert_or_assign("y0", core::Value(st.y0));
        e.insert_or_assign("cut", core::Value(st.cut));
        e.insert_or_assign("base", base_value(st.base));
        story_list.emplace_back(std::move(e));
    }
    core::Value::Map out;
    out.insert_or_assign("method", core::Value("cantilever_method"));
    out.insert_or_assign("stories", core::Value(std::move(story_list)));
    out.insert_or_assign("moments", moments_value(moments));
    return core::Value(std::move(out));
}

CantileverRecord CantileverRecord::from_value(const core::Value& record) {
    expect_method(record, "cantilever_method");
    CantileverRecord out;
    for (const core::Value& e : record.get("stories").as_list()) {
        CantileverStory st;
        st.top = e.get("top").as_number();
        st.mid = e.get("mid").as_number();
        st.Mot = e.get("Mot").as_number();
        st.xbar = e.get("xbar").as_number();
        for (const core::Value& c : e.get("columns").as_list()) {
            st.columns.push_back({static_cast<int>(c.get("member").as_int()),
                                  c.get("x").as_number(), c.get("N").as_number()});
        }
        st.y0 = e.get("y0").as_number();
        st.cut = e.get("cut").as_number();
        st.base = base_from(e.get("base"));
        out.stories.push_back(std::move(st));
    }
    out.moments = moments_from(record.get("moments"));
    return out;
}

// ---------------------------------------------------------------------------
// Portal method

result::AnalysisResult solve_portal(const StructuralModel& model,
                                    const engine::types::Classification& cls,
                                    const AnalysisOptions& /*options*/) {
    const FrameLayout layout = _frame_layout(model);
    EndMomentMap col_moments;
    PortalRecord rec;

    for (const Story& st : layout.stories) {
        const std::size_t n = st.columns.size();
        if (n < 2) throw core::ValueError(std::string(PORTAL_TWO_COLUMNS));
        const double y_cut = st.bottom + st.y0;
        const double V = _story_shear(model, y_cut);
        // Outer columns one unit each, inner columns two: the shares add up to V.
        const double unit = V / (static_cast<double>(n - 1) * 2.0);
        PortalStory info{st.top, st.h, V, {}, st.y0, y_cut, st.base};
        for (std::size_t k = 0; k < n; ++k) {
            const Member& m = st.columns[k];
            const double share = (k == 0 || k == n - 1) ? unit : 2.0 * unit;
            const auto ends = _column_end_moments(model, m, st.h, st.y0, share);
            col_moments.insert_or_assign(m.id(), ends);
            const bool top_first = _top(model, m) == m.i();
            const double top = top_first ? ends.first : ends.second;
            const double bottom = top_first ? ends.second : ends.first;
            info.columns.push_back({m.id(), share, top, bottom});
        }
        rec.stories.push_back(std::move(info));
    }

    EndMomentMap end_moments = col_moments;
    double deviation = 0.0;
    for (double lv : layout.levels) {
        auto [beams, dev] = _beam_joint_moments(model, layout.beams, col_moments, lv);
        for (const auto& [id, pair] : beams) end_moments.insert_or_assign(id, pair);
        deviation = std::max(deviation, dev);
    }

    double largest = 1.0;
    for (const auto& [id, pair] : end_moments) {
        largest = std::max({largest, std::abs(pair.first), std::abs(pair.second)});
    }
    rec.moments = end_moments;
    rec.beam_inflection_relaxed = deviation > 1e-9 * largest;
    return _finish(model, cls, end_moments, rec.to_value(), "portal_method");
}

// ---------------------------------------------------------------------------
// Cantilever method

result::AnalysisResult solve_cantilever(const StructuralModel& model,
                                        const engine::types::Classification& cls,
                                        const AnalysisOptions& /*options*/) {
    const FrameLayout layout = _frame_layout(model);
    CantileverRecord rec;
    // Column id → axial force at the inflection level, tension positive.
    std::map<int, double> axial;

    // 1. Column axial forces against the overturning moment of each story.
    for (const Story& st : layout.stories) {
        if (st.columns.size() < 2) throw core::ValueError(std::string(CANTILEVER_TWO_COLUMNS));
        std::vector<double> area;
        std::vector<double> xs;
        double sum_a = 0.0;
        double sum_ax = 0.0;
        for (const Member& c : st.columns) {
            const double A = c.A().has_value() && *c.A() != 0.0 ? *c.A() : 1.0;
            const double x = node_x(model, c.i());
            area.push_back(A);
            xs.push_back(x);
            sum_a += A;
            sum_ax += A * x;
        }
        const double xbar = sum_ax / sum_a;
        const double cut = st.bottom + st.y0;
        const double Mot = -_loads_above(model, cut, xbar)[2];
        double denom = 0.0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            denom += area[k] * (xs[k] - xbar) * (xs[k] - xbar);
        }
        // Columns stacked on one vertical line have no lever arm to share.
        if (!(denom > 0.0)) throw core::ValueError(std::string(CANTILEVER_ONE_LINE));

        CantileverStory info{st.top, cut, Mot, xbar, {}, st.y0, cut, st.base};
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double N = -Mot * area[k] * (xs[k] - xbar) / denom;
            axial[st.columns[k].id()] = N;
            info.columns.push_back({st.columns[k].id(), xs[k] - xbar, N});
        }
        rec.stories.push_back(std::move(info));
    }

    // 2. Beam shears from the vertical equilibrium of each level's joints,
    //    worked from the left; the mid-span inflection gives both end moments.
    EndMomentMap end_moments;
    const auto by_x = [&](const Story& st) {
        std::map<double, double> out;  // end-i x of a column → N (the last column at an x wins)
        for (const Member& c : st.columns)
            out.insert_or_assign(node_x(model, c.i()), axial.at(c.id()));
        return out;
    };
    for (std::size_t k = 0; k < layout.levels.size(); ++k) {
        const double lv = layout.levels[k];
        const std::map<double, double> below = by_x(layout.stories[k]);
        const std::map<double, double> above = k + 1 < layout.stories.size()
                                                   ? by_x(layout.stories[k + 1])
                                                   : std::map<double, double>{};
        const auto left = [&](const Member& b) {
            return std::min(node_x(model, b.i()), node_x(model, b.j()));
        };
        double T = 0.0;
        for (const BeamSpan& span : _level_spans(model, layout.beams, lv)) {
            const double lx = left(span.members.front());
            const auto nb = below.find(lx);
            const auto na = above.find(lx);
            T = T + (nb != below.end() ? nb->second : 0.0) - (na != above.end() ? na->second : 0.0);
            // The span's moment m(s) = −T·(s − Lspan/2) is zero at its
            // middle; a piece from s to s + L carries −m(s) at its left end
            // and m(s + L) at its right end.  One piece: −T·L/2 at both.
            double s0 = 0.0;
            for (const Member& b : span.members) {
                const double L = model.geometry(b).L;
                const double at_left = T * (s0 - span.length / 2.0);
                const double at_right = -T * (s0 + L - span.length / 2.0);
                const bool i_left = node_x(model, b.i()) <= node_x(model, b.j());
                end_moments.insert_or_assign(
                    b.id(), i_left ? std::pair<double, double>{at_left, at_right}
                                   : std::pair<double, double>{at_right, at_left});
                s0 += L;
            }
        }
    }

    // 3. Column end moments from the joint equilibrium, top story down.
    EndMomentMap col_m;
    for (auto st = layout.stories.rbegin(); st != layout.stories.rend(); ++st) {
        for (const Member& c : st->columns) {
            const int top = _top(model, c);
            double M_top = 0.0;
            for (const Member& b : layout.beams) {
                if (b.i() == top) {
                    M_top += end_moments.at(b.id()).first;
                } else if (b.j() == top) {
                    M_top += end_moments.at(b.id()).second;
                }
            }
            M_top += _end_at(col_m, model, top);
            double mz = 0.0;
            for (const auto& ld : model.nodal_loads_at(top)) mz += ld.mz();
            M_top = mz - M_top;
            const auto [m_up, m_dn] = _column_segments(model, c, st->y0);
            const double V_c = (M_top + m_up) / (st->h - st->y0);
            const double M_bot = V_c * st->y0 - m_dn;
            col_m.insert_or_assign(c.id(), _bottom(model, c) == c.i()
                                               ? std::pair<double, double>{M_bot, M_top}
                                               : std::pair<double, double>{M_top, M_bot});
        }
    }
    for (const auto& [id, pair] : col_m) end_moments.insert_or_assign(id, pair);

    rec.moments = end_moments;
    return _finish(model, cls, end_moments, rec.to_value(), "cantilever_method");
}

}  // namespace solver::methods::approximate
