#include "draw/load_spacing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace draw::load_spacing {

namespace {

// `v` towards zero as an int, saturating at the int's range (NaN: 0).
int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(v));
}

using P = std::array<double, 2>;
P minus(P p, P q) { return {p[0] - q[0], p[1] - q[1]}; }
P scaled(double k, P p) { return {k * p[0], k * p[1]}; }
double norm(P p) { return std::hypot(p[0], p[1]); }

}  // namespace

double pitch_for(double longest, double step, double most_length) {
    if (!(longest > 0.0) || !std::isfinite(longest)) return step;
    const double spaces = std::max(1.0, std::round(std::min(longest / step, most_length / step)));
    return std::max(longest / spaces, step * 0.5);
}

int spaces_in(double length, double pitch, double step, double most_length) {
    const double s = pitch > 0.0 ? pitch : step;
    const double most = most_length / s;
    return std::max(1, trunc_int(std::round(std::min(length / s, most))));
}

std::vector<std::vector<std::pair<std::size_t, int>>> runs_of(const std::vector<Piece>& pieces) {
    const std::size_t n = pieces.size();
    const auto end_of = [&](std::size_t i, int e) { return e == 0 ? pieces[i].a : pieces[i].b; };
    const auto top_of = [&](std::size_t i, int e) {
        return minus(end_of(i, e), scaled(e == 0 ? pieces[i].height_a : pieces[i].height_b, pieces[i].dir));
    };
    const auto length_of = [&](std::size_t i) { return norm(minus(pieces[i].b, pieces[i].a)); };
    const auto cell = [](P p) { return std::pair{std::llround(std::floor(p[0])), std::llround(std::floor(p[1]))}; };
    std::map<std::pair<long long, long long>, std::vector<std::pair<std::size_t, int>>> grid;
    for (std::size_t i = 0; i < n; ++i)
        if (pieces[i].joins && length_of(i) > 0.5)
            for (const int e : {0, 1}) grid[cell(end_of(i, e))].emplace_back(i, e);
    // The piece and end each end is continued by.
    std::vector<std::array<std::optional<std::pair<std::size_t, int>>, 2>> next(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!pieces[i].joins || !(length_of(i) > 0.5)) continue;
        for (const int e : {0, 1}) {
            if (next[i][static_cast<std::size_t>(e)]) continue;
            const P p = end_of(i, e), tp = top_of(i, e);
            const P u = scaled(1.0 / length_of(i), minus(end_of(i, 1 - e), p));
            const auto [cx, cy] = cell(p);
            std::optional<std::pair<std::size_t, int>> found;
            for (long long x = cx - 1; x <= cx + 1 && !found; ++x)
                for (long long y = cy - 1; y <= cy + 1 && !found; ++y) {
                    const auto g = grid.find({x, y});
                    if (g == grid.end()) continue;
                    for (const auto& [j, f] : g->second) {
                        if (j == i || next[j][static_cast<std::size_t>(f)] || pieces[j].dir[0] != pieces[i].dir[0] ||
                            pieces[j].dir[1] != pieces[i].dir[1])
                            continue;
                        const P q = end_of(j, f), tq = top_of(j, f);
                        const P v = scaled(1.0 / length_of(j), minus(end_of(j, 1 - f), q));
                        if (norm(minus(q, p)) > 0.5 || norm(minus(tq, tp)) > 0.5 || u[0] * v[0] + u[1] * v[1] > -(1.0 - 1e-9))
                            continue;
                        found = std::pair{j, f};
                        break;
                    }
                }
            if (!found) continue;
            next[i][static_cast<std::size_t>(e)] = found;
            next[found->first][static_cast<std::size_t>(found->second)] = std::pair{i, e};
        }
    }
    std::vector<std::vector<std::pair<std::size_t, int>>> out;
    std::vector<bool> taken(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i]) continue;
        // (From an end continued by none: a run on a straight line has two.)
        const int start = !next[i][0] ? 0 : !next[i][1] ? 1 : -1;
        if (start < 0) continue;
        std::vector<std::pair<std::size_t, int>> run;
        for (std::optional<std::pair<std::size_t, int>> at{std::pair{i, start}}; at && !taken[at->first];) {
            taken[at->first] = true;
            run.push_back(*at);
            at = next[at->first][static_cast<std::size_t>(1 - at->second)];
        }
        out.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!taken[i]) out.push_back({{i, 0}});
    return out;
}

std::vector<Stations> run_stations(const std::vector<double>& lengths, const std::vector<bool>& from_b, double pitch,
                                   double step_px, double most_length, bool* on_joints) {
    std::vector<double> from{0.0};  // each piece's start along the run, then the run's end
    for (const double len : lengths) from.push_back(from.back() + len);
    const double total = from.back(), step = pitch > 0.0 ? pitch : step_px;
    const std::vector<double> joints(from.begin() + 1, from.end() - 1);
    int spaces = spaces_in(total, pitch, step_px, most_length);
    bool all_on = joints.empty();
    // (Only where the run is spaced by its length: at the view's smallest
    // scales the number is held to what the canvas holds.)
    if (const double want = total / step; want <= most_length / step) {
        const auto on_stations = [&](int n) {
            const double sp = total / n;
            return std::all_of(joints.begin(), joints.end(), [&](double j) {
                return std::fabs(j / sp - std::round(j / sp)) <= 0.02;
            });
        };
        double nearest = 1e300;
        for (int n = std::max(1, trunc_int(std::ceil(want / 1.35))); n <= std::max(1, trunc_int(std::floor(want / 0.75))); ++n)
            if (const double off = std::fabs(std::log(want / n)); off < nearest && on_stations(n)) {
                nearest = off;
                spaces = n;
                all_on = true;
            }
    }
    if (on_joints) *on_joints = all_on;
    const double sp = total / spaces;
    std::vector<double> stations;
    for (int j = 0; j <= spaces; ++j) stations.push_back(j == spaces ? total : total * j / spaces);
    std::vector<bool> taken(stations.size(), false);
    for (const double j : joints) {
        const auto at = static_cast<std::size_t>(std::clamp(std::llround(j / sp), 0LL, static_cast<long long>(spaces)));
        if (at == 0 || at == stations.size() - 1 || taken[at] || std::fabs(stations[at] - j) > 0.25 * sp ||
            j - stations[at - 1] < 0.6 * sp || stations[at + 1] - j < 0.6 * sp)
            continue;
        stations[at] = j;
        taken[at] = true;
    }
    constexpr double TOL = 1e-6;
    std::vector<Stations> out;
    std::size_t q = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const double f0 = from[k], f1 = from[k + 1], len = f1 - f0;
        std::vector<std::pair<double, bool>> here;  // along the run, and whether its arrow is drawn here
        while (q < stations.size() && stations[q] < f0 - TOL) ++q;
        const bool at_start = q < stations.size() && std::fabs(stations[q] - f0) <= TOL;
        here.emplace_back(f0, at_start && k == 0);
        if (at_start) ++q;
        for (; q < stations.size() && stations[q] < f1 - TOL; ++q) here.emplace_back(stations[q], true);
        const bool at_end = q < stations.size() && std::fabs(stations[q] - f1) <= TOL;
        here.emplace_back(f1, at_end);
        std::vector<std::pair<double, bool>> by_t;
        for (const auto& [x, drawn] : here) {
            const double t = len > 0.0 ? std::clamp((x - f0) / len, 0.0, 1.0) : 0.0;
            by_t.emplace_back(from_b[k] ? 1.0 - t : t, drawn);
        }
        std::sort(by_t.begin(), by_t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Stations st;
        for (const auto& [t, drawn] : by_t) {
            st.at.push_back(t);
            st.arrows.push_back(drawn);
        }
        out.push_back(std::move(st));
    }
    return out;
}

}  // namespace draw::load_spacing
