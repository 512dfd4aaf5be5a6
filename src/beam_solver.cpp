#include "beam_solver.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/plain_record.hpp"

namespace beam_solver {

namespace pr = core::plain_record;
using core::Value;

namespace {

constexpr double MIN_STEP = 0.02;
constexpr double MAX_STATIONS = 1e6;

Value error_record(const char* message) {
    Value::Map m;
    m.insert_or_assign("status", Value("error"));
    m.insert_or_assign("message", Value(message));
    return Value(std::move(m));
}

Value point(double x, double value) {
    Value::Map m;
    m.insert_or_assign("x", Value(x));
    m.insert_or_assign("value", Value(value));
    return Value(std::move(m));
}

Value reaction(double x, double value) {
    Value::Map m;
    m.insert_or_assign("type", Value("Vy"));
    m.insert_or_assign("x", Value(x));
    m.insert_or_assign("value", Value(value));
    return Value(std::move(m));
}

struct PointLoad {
    double x;
    double P;
};

struct Udl {
    double x0;
    double x1;
    double w;
};

Value list_of(const std::vector<double>& v) {
    Value::List out;
    out.reserve(v.size());
    for (double x : v) out.emplace_back(x);
    return Value(std::move(out));
}

// A map-valued key of a record; an empty map when missing.  A present value
// that is not a map is the access error of reading from it.
const Value& record_at(const Value& record, const std::string& key) {
    static const Value empty{Value::Map{}};
    const Value* v = record.find(key);
    if (v == nullptr) return empty;
    if (!v->is_map())
        throw core::TypeError(std::string("'") + v->type_name() + "' object has no keys");
    return *v;
}

}  // namespace

Value analyze_beam(const Value& model) {
    const Value& beam = record_at(model, "beam");
    const Value::List& spans = pr::list_or_empty(beam, "spans");
    const Value::List& supports = pr::list_or_empty(beam, "supports");
    if (spans.size() != 1 || supports.size() != 2) {
        return error_record("This compatibility solver supports one simply supported span.");
    }
    if (!spans.front().is_map()) throw core::TypeError("a span must be a record");
    const double L = pr::to_real(pr::value(spans.front(), "length", 0.0));
    // Not-a-number and infinity are no length either.
    if (!(L > 0.0) || !std::isfinite(L)) return error_record("Span length must be positive.");

    const Value& loads = record_at(model, "loads");
    std::vector<PointLoad> points;
    for (const Value& rec : pr::list_or_empty(loads, "point_loads")) {
        if (!rec.is_map()) throw core::TypeError("a point load must be a record");
        points.push_back(
            {pr::to_real(pr::value(rec, "x", L / 2.0)), pr::to_real(pr::value(rec, "P", 0.0))});
    }
    std::vector<Udl> udls;
    for (const Value& rec : pr::list_or_empty(loads, "udls")) {
        if (!rec.is_map()) throw core::TypeError("a distributed load must be a record");
        udls.push_back({pr::to_real(pr::value(rec, "x0", 0.0)),
                        pr::to_real(pr::value(rec, "x1", L)),
                        pr::to_real(pr::value(rec, "w", 0.0))});
    }
    // The reactions take every load whole and the cuts only what lies on the
    // span; a load off it would leave the last cut open, so it is refused.
    const auto on_span = [L](double x) { return x >= 0.0 && x <= L; };
    for (const PointLoad& p : points) {
        if (!on_span(p.x)) return error_record("Loads must lie on the span.");
        if (!std::isfinite(p.P)) return error_record("Load values must be finite numbers.");
    }
    for (const Udl& u : udls) {
        if (!on_span(u.x0) || !on_span(u.x1) || u.x1 < u.x0) {
            return error_record("Loads must lie on the span.");
        }
        if (!std::isfinite(u.w)) return error_record("Load values must be finite numbers.");
    }

    double point_total = 0.0;
    double point_moment = 0.0;
    for (const PointLoad& p : points) {
        point_total += p.P;
        point_moment += p.x * p.P;
    }
    double udl_total = 0.0;
    double udl_moment = 0.0;
    for (const Udl& u : udls) {
        udl_total += (u.x1 - u.x0) * u.w;
        udl_moment += ((u.x0 + u.x1) / 2.0) * (u.x1 - u.x0) * u.w;
    }
    const double W = point_total + udl_total;
    const double M_A = point_moment + udl_moment;
    const double rb = M_A / L;
    const double ra = W - rb;

    const Value& analysis = record_at(model, "analysis");
    const double dx =
        std::max(MIN_STEP, pr::to_real(pr::value(analysis, "discretization_dx", L / 100.0)));

    // The stations come from repeated addition; a step too small for the
    // span would never reach its end.
    if (L / dx > MAX_STATIONS) return error_record("The station step is too small for this span.");

    std::vector<double> xs, Vs, Ms;
    for (double x = 0.0; x < L + 0.5 * dx; x += dx) {
        const double s = std::min(L, x);
        double V = ra;
        double M = ra * s;
        for (const PointLoad& p : points) {
            if (s >= p.x) {
                V = V - p.P;
                M = M - p.P * (s - p.x);
            }
        }
        for (const Udl& u : udls) {
            const double covered = std::max(0.0, std::min(s, u.x1) - u.x0);
            if (covered > 0.0) {
                V = V - u.w * covered;
                M = M - u.w * covered * (s - (u.x0 + covered / 2.0));
            }
        }
        xs.push_back(s);
        Vs.push_back(V);
        Ms.push_back(M);
    }

    std::size_t k_max = 0;
    std::size_t k_min = 0;
    for (std::size_t k = 1; k < Ms.size(); ++k) {
        if (Ms[k] > Ms[k_max]) k_max = k;
        if (Ms[k] < Ms[k_min]) k_min = k;
    }

    Value::Map arrays;
    arrays.insert_or_assign("x", list_of(xs));
    arrays.insert_or_assign("V", list_of(Vs));
    arrays.insert_or_assign("M", list_of(Ms));
    Value::Map extrema;
    extrema.insert_or_assign("M_max", point(xs[k_max], Ms[k_max]));
    extrema.insert_or_assign("M_min", point(xs[k_min], Ms[k_min]));
    Value::Map out;
    out.insert_or_assign("status", Value("ok"));
    out.insert_or_assign("reactions", Value(Value::List{reaction(0.0, ra), reaction(L, rb)}));
    out.insert_or_assign("arrays", Value(std::move(arrays)));
    out.insert_or_assign("extrema", Value(std::move(extrema)));
    out.insert_or_assign("method", Value("classical equilibrium and section cuts"));
    return Value(std::move(out));
}

}  // namespace beam_solver
