#include "post/member_diagrams.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "post/member_fields.hpp"
#include "solver/loads.hpp"

namespace post::member_diagrams {

using core::Value;
using post::polynomial::Piecewise;
using post::polynomial::Poly;

// ---------------------------------------------------------------------------
// Sampling stations

std::vector<Station> sample_positions(double length, const std::vector<double>& breaks,
                                      int samples) {
    const int count = std::max(3, samples);
    const double tol = 1e-9 * std::max(1.0, length);

    std::vector<double> interior;
    for (double b : breaks) {
        if (tol < b && b < length - tol) interior.push_back(b);
    }

    std::vector<double> candidates;
    candidates.reserve(static_cast<std::size_t>(count) + interior.size());
    for (int i = 0; i < count; ++i) {
        candidates.push_back(length * static_cast<double>(i) / static_cast<double>(count - 1));
    }
    candidates.insert(candidates.end(), interior.begin(), interior.end());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<Station> out;
    for (double x : candidates) {
        if (!out.empty() && std::fabs(x - out.back().x) <= tol) continue;
        const bool at_break = std::any_of(interior.begin(), interior.end(),
                                          [&](double b) { return std::fabs(x - b) <= tol; });
        if (at_break) out.push_back({x, Side::Left});
        out.push_back({x, Side::Right});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Diagram features

namespace {

Value feature(double x) {
    Value::Map m;
    m.insert_or_assign("x_m", Value(x));
    return Value(std::move(m));
}

Value feature(double x, double value) {
    Value::Map m;
    m.insert_or_assign("x_m", Value(x));
    m.insert_or_assign("value", Value(value));
    return Value(std::move(m));
}

double station(const std::vector<double>& xs, std::size_t k) {
    if (k >= xs.size()) throw core::IndexError("list index out of range");
    return xs[k];
}

// Locations where the sampled values are zero or change sign between two
// stations (linearly interpolated), skipping any within 1e-7 of the last one
// kept.
Value crossings(const std::vector<double>& xs, const std::vector<double>& values) {
    Value::List out;
    double last = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        double location;
        if (std::fabs(v) <= 1e-8) {
            location = station(xs, k);
        } else if (k > 0 && v * values[k - 1] < 0.0) {
            const double p = values[k - 1];
            const double fraction = -p / (v - p);
            const double x0 = station(xs, k - 1);
            location = x0 + fraction * (station(xs, k) - x0);
        } else {
            continue;
        }
        if (out.empty() || std::fabs(location - last) > 1e-7) {
            out.push_back(feature(location));
            last = location;
        }
    }
    return Value(std::move(out));
}

// Index of the first largest key(values[k]) over the first n values.
template <typename Key>
std::size_t first_largest(const std::vector<double>& values, std::size_t n, Key key) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (key(values[k]) > key(values[best])) best = k;
    }
    return best;
}

double magnitude(double v) { return std::fabs(v); }
double itself(double v) { return v; }

}  // namespace

Value diagram_critical_points(const std::vector<double>& x_m, const std::vector<double>& shear_N,
                              const std::vector<double>& moment_Nm,
                              const std::optional<std::vector<double>>& deflection_m) {
    const std::vector<double>& xs = x_m;
    Value::Map out;
    out.insert_or_assign("zero_shear", crossings(xs, shear_N));
    out.insert_or_assign("zero_moment", crossings(xs, moment_Nm));
    out.insert_or_assign("max_moment", Value(Value::List{}));
    out.insert_or_assign("max_positive_moment", Value(Value::List{}));
    out.insert_or_assign("max_deflection", Value(Value::List{}));

    std::optional<Value> max_shear;
    if (!xs.empty() && !shear_N.empty()) {
        const std::size_t n = std::min(xs.size(), shear_N.size());
        const std::size_t k = first_largest(shear_N, n, magnitude);
        max_shear = Value(Value::List{feature(xs[k], shear_N[k])});
    }
    if (!xs.empty() && !moment_Nm.empty()) {
        const std::size_t n = std::min(xs.size(), moment_Nm.size());
        const std::size_t k = first_largest(moment_Nm, n, magnitude);
        out.insert_or_assign("max_moment", Value(Value::List{feature(xs[k], moment_Nm[k])}));
        const std::size_t kp = first_largest(moment_Nm, n, itself);
        if (moment_Nm[kp] > 1e-8) {
            out.insert_or_assign("max_positive_moment",
                                 Value(Value::List{feature(xs[kp], moment_Nm[kp])}));
        }
    }
    if (!xs.empty() && deflection_m.has_value() && !deflection_m->empty()) {
        const std::vector<double>& d = *deflection_m;
        const std::size_t n = std::min(xs.size(), d.size());
        const std::size_t k = first_largest(d, n, magnitude);
        out.insert_or_assign("max_deflection", Value(Value::List{feature(xs[k], d[k])}));
    }
    if (max_shear) out.insert_or_assign("max_shear", std::move(*max_shear));
    return Value(std::move(out));
}

// ---------------------------------------------------------------------------
// Plain-record conversions

// The plain-record conversions are core::plain_record's; an id here must
// also fit an int.
int to_int(const Value& v) {
    const std::int64_t i = core::plain_record::to_int(v);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        throw core::ValueError("integer id out of range: " + core::num::integer(i));
    }
    return static_cast<int>(i);
}

double to_real(const Value& v) { return core::plain_record::to_real(v); }

namespace {

core::OrderedMap<int, Value> index_records(const Value::List& records, const std::string& key) {
    core::OrderedMap<int, Value> out;
    for (const Value& rec : records) {
        if (!rec.is_map()) continue;
        const Value* id = rec.find(key);
        if (id == nullptr) continue;
        out.insert_or_assign(to_int(*id), rec);
    }
    return out;
}

}  // namespace

core::OrderedMap<int, Value> records_by_id(const Value& records, const std::string& key) {
    return index_records(records.as_list(), key);
}

// ---------------------------------------------------------------------------
// Member diagrams

namespace {

// The list under `key` of a map; an absent key is an empty list.
const Value::List& list_at(const Value& map, const std::string& key) {
    static const Value::List empty;
    const Value* v = map.find(key);
    if (v == nullptr) return empty;
    return v->as_list();
}

// A component of a record as a real; 0.0 when absent.
double real_or_zero(const Value& rec, const std::string& key) {
    const Value* v = rec.find(key);
    return v == nullptr ? 0.0 : to_real(*v);
}

// The readable inputs of one member, or nothing when the member is to be
// left out.
struct MemberInputs {
    int id = 0;
    int i = 0;
    int j = 0;
    double L = 0.0;
    double v_i = 0.0;
    double theta_i = 0.0;
    double v_j = 0.0;
    double theta_j = 0.0;
    double N_i = 0.0;
    double V_i = 0.0;
    double M_i = 0.0;
    double E = 0.0;
    double I = 0.0;
};

std::optional<MemberInputs> read_member(const Value& rec,
                                        const core::OrderedMap<int, Value>& nodes,
                                        const core::OrderedMap<int, Value>& displacements,
                                        const core::OrderedMap<int, Value>& actions) {
    MemberInputs in;
    in.id = to_int(rec.get("id"));
    in.i = to_int(rec.get("i"));
    in.j = to_int(rec.get("j"));
    const Value& node_i = nodes.at(in.i);
    const Value& node_j = nodes.at(in.j);
    const double xi = to_real(node_i.get("x"));
    const double yi = to_real(node_i.get("y"));
    const double xj = to_real(node_j.get("x"));
    const double yj = to_real(node_j.get("y"));
    in.L = std::hypot(xj - xi, yj - yi);
    if (in.L <= 0.0 || !actions.contains(in.id) || !displacements.contains(in.i) ||
        !displacements.contains(in.j)) {
        return std::nullopt;
    }
    const double c = (xj - xi) / in.L;
    const double s = (yj - yi) / in.L;

    const Value& di = displacements.at(in.i);
    const Value& dj = displacements.at(in.j);
    in.v_i = -s * real_or_zero(di, "ux") + c * real_or_zero(di, "uy");
    in.v_j = -s * real_or_zero(dj, "ux") + c * real_or_zero(dj, "uy");
    in.theta_i = real_or_zero(di, "rz");
    in.theta_j = real_or_zero(dj, "rz");

    const Value& action = actions.at(in.id);
    const Value* ends = action.find("local_end_forces");
    const Value no_ends{Value::Map{}};
    const Value& end_forces =
        (ends == nullptr || ends->is_null() || (ends->is_map() && ends->size() == 0)) ? no_ends
                                                                                      : *ends;
    in.N_i = to_real(end_forces.get("N_i"));
    in.V_i = to_real(end_forces.get("V_i"));
    in.M_i = to_real(end_forces.get("M_i"));
    in.E = to_real(rec.get("E"));
    in.I = to_real(rec.get("I"));
    return in;
}

// The inputs of one member, or nothing when the record cannot be read (a
// missing key, a value of the wrong type or an unreadable number).
//
// Each call yields a fresh optional that is empty unless read_member returned
// normally.  The reader is never assigned into a variable that outlives a
// throw: GCC 12 at -O2 passes such a variable as the call's return slot, lets
// the callee write into it before throwing, and then drops the variable's
// earlier "empty" store as dead, so after the catch it looked engaged and held
// a half-read member.
std::optional<MemberInputs> readable_member(const Value& rec,
                                            const core::OrderedMap<int, Value>& nodes,
                                            const core::OrderedMap<int, Value>& displacements,
                                            const core::OrderedMap<int, Value>& actions) {
    try {
        return read_member(rec, nodes, displacements, actions);
    } catch (const core::KeyError&) {
    } catch (const core::TypeError&) {
    } catch (const core::ValueError&) {
    }
    return std::nullopt;
}

Value reals(const std::vector<double>& values) {
    Value::List out;
    out.reserve(values.size());
    for (double v : values) out.emplace_back(v);
    return Value(std::move(out));
}

}  // namespace

core::OrderedMap<int, Value> direct_stiffness_member_diagrams(const Value& model,
                                                              const Value& result, int samples) {
    const core::OrderedMap<int, Value> nodes = index_records(list_at(model, "nodes"), "id");
    const core::OrderedMap<int, Value> displacements =
        index_records(list_at(result, "nodal_displacements"), "node");
    const core::OrderedMap<int, Value> actions =
        index_records(list_at(result, "member_results"), "id");

    // Total uniform transverse load of each member (N/m along +y').
    core::OrderedMap<int, double> qy_total;
    for (const Value& load : list_at(model, "member_loads")) {
        try {
            const Value* member = load.find("member");
            const int id = to_int(member != nullptr ? *member : load.get("member_id"));
            const Value* qy = load.find("qy");
            const double q = qy == nullptr ? 0.0 : to_real(*qy);
            const auto found = qy_total.find(id);
            const double previous = found == qy_total.end() ? 0.0 : found->second;
            qy_total.insert_or_assign(id, previous + q);
        } catch (const core::KeyError&) {
        } catch (const core::TypeError&) {
        } catch (const core::ValueError&) {
        }
    }

    core::OrderedMap<int, Value> out;
    for (const Value& rec : list_at(model, "members")) {
        const std::optional<MemberInputs> read = readable_member(rec, nodes, displacements, actions);
        if (!read) continue;
        const MemberInputs& m = *read;

        const auto found = qy_total.find(m.id);
        const double q = found == qy_total.end() ? 0.0 : found->second;
        const solver::loads::LocalLoads ll{m.L, Piecewise::zero(m.L),
                                           Piecewise({0.0, m.L}, {Poly::of(q)})};
        post::member_fields::EndForceMap end_forces;
        end_forces.insert_or_assign("N_i", m.N_i);
        end_forces.insert_or_assign("V_i", m.V_i);
        end_forces.insert_or_assign("M_i", m.M_i);
        post::member_fields::FieldOptions options;
        options.EI = m.E * m.I;
        options.v_i = m.v_i;
        options.theta_i = m.theta_i;
        options.member_id = m.id;
        const auto fields = post::member_fields::build_fields(ll, end_forces, options);

        std::vector<double> xs, axial, shear, moment, deflection;
        for (const Station& st : sample_positions(m.L, fields.M.breaks(), samples)) {
            xs.push_back(st.x);
            axial.push_back(-fields.N(st.x, st.side));
            shear.push_back(fields.V(st.x, st.side));
            moment.push_back(fields.M(st.x, st.side));
            if (fields.v) deflection.push_back((*fields.v)(st.x, st.side));
        }

        Value::Map record;
        record.insert_or_assign("member", Value(m.id));
        record.insert_or_assign("i", Value(m.i));
        record.insert_or_assign("j", Value(m.j));
        record.insert_or_assign("length_m", Value(m.L));
        record.insert_or_assign("x_m", reals(xs));
        record.insert_or_assign("axial_N", reals(axial));
        record.insert_or_assign("shear_N", reals(shear));
        record.insert_or_assign("moment_Nm", reals(moment));
        record.insert_or_assign("deflection_m", reals(deflection));
        record.insert_or_assign("axial_i_N", Value(m.N_i));
        record.insert_or_assign("shear_i_N", Value(m.V_i));
        record.insert_or_assign("moment_i_Nm", Value(m.M_i));
        record.insert_or_assign("qy_Npm", Value(q));
        record.insert_or_assign("v_i_m", Value(m.v_i));
        record.insert_or_assign("theta_i_rad", Value(m.theta_i));
        record.insert_or_assign("v_j_m", Value(m.v_j));
        record.insert_or_assign("theta_j_rad", Value(m.theta_j));
        record.insert_or_assign("critical_points",
                                diagram_critical_points(xs, shear, moment, deflection));
        out.insert_or_assign(m.id, Value(std::move(record)));
    }
    return out;
}

}  // namespace post::member_diagrams
