// The derivation of the matrix stiffness method: degrees of freedom, the
// reduced system, the solved displacements and the member end forces, in the
// display system: a translation's row and column in force and length units,
// a rotation's in moment units and radians, so that [K]{D} = {P} still
// holds as printed.
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/residue.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

using numbers::plain;
using schema::Equation;
using schema::Section;
using schema::Step;

// The stiffness solver's worked record, read key by key: a missing key is
// the lookup error of that key.
struct StiffnessRecord {
    std::vector<std::string> labels;
    std::vector<std::size_t> free;
    // The assembled matrix: rows of numbers, or for large models
    // {"size": n, "entries": [[row, col, value], …]} of its non-zeros.
    std::vector<std::vector<double>> K;
    std::map<std::pair<std::size_t, std::size_t>, double> K_entries;
    std::optional<std::size_t> K_size;
    std::vector<double> P;
    std::vector<double> d;
    std::string kind;

    // The assembled matrix is checked but kept only when `keep_K` says so
    // for the number of free DOFs: a large model's matrix is not shown.
    template <typename KeepK>
    static StiffnessRecord from_value(const core::Value& v, const KeepK& keep_K) {
        StiffnessRecord r;
        for (const auto& l : v.get("labels").as_list()) r.labels.push_back(l.as_text());
        for (const auto& f : v.get("free").as_list()) {
            const auto k = f.as_int();
            if (k < 0) throw core::IndexError("list index out of range");
            r.free.push_back(static_cast<std::size_t>(k));
        }
        const bool keep = keep_K(r.free.size());
        const core::Value& k = v.get("K");
        if (k.is_map()) {
            const auto n = k.get("size").as_int();
            if (n < 0) throw core::IndexError("list index out of range");
            r.K_size = static_cast<std::size_t>(n);
            for (const auto& e : k.get("entries").as_list()) {
                const auto& t = e.as_list();
                if (t.size() != 3 || t[0].as_int() < 0 || t[1].as_int() < 0)
                    throw core::IndexError("list index out of range");
                const double value = t[2].as_number();
                if (keep) {
                    r.K_entries[{static_cast<std::size_t>(t[0].as_int()),
                                 static_cast<std::size_t>(t[1].as_int())}] = value;
                }
            }
        } else {
            for (const auto& row : k.as_list()) {
                std::vector<double> out;
                for (const auto& x : row.as_list()) out.push_back(x.as_number());
                if (keep) r.K.push_back(std::move(out));
            }
        }
        for (const auto& x : v.get("P").as_list()) r.P.push_back(x.as_number());
        for (const auto& x : v.get("d").as_list()) r.d.push_back(x.as_number());
        r.kind = v.get("kind").as_text();
        return r;
    }

    // Entry (row, col) of the assembled matrix.
    double k(std::size_t row, std::size_t col) const {
        if (!K_size) {
            if (row >= K.size() || col >= K[row].size()) throw core::IndexError("list index out of range");
            return K[row][col];
        }
        if (row >= *K_size || col >= *K_size) throw core::IndexError("list index out of range");
        const auto it = K_entries.find({row, col});
        return it == K_entries.end() ? 0.0 : it->second;
    }
};

template <class T>
const T& at(const std::vector<T>& seq, std::size_t k) {
    if (k >= seq.size()) throw core::IndexError("list index out of range");
    return seq[k];
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int parse_int(const std::string& s, const std::string& label) {
    if (!all_digits(s)) throw core::ValueError("malformed degree-of-freedom label '" + label + "'");
    const auto v = core::num::parse_integer(s);
    if (!v || *v > 2147483647) {
        throw core::ValueError("malformed degree-of-freedom label '" + label + "'");
    }
    return static_cast<int>(*v);
}

// The kinds of the generalised force and displacement of a degree of
// freedom: a rotation ("rz", also a released member end's) pairs a moment
// with radians, a translation a force with a length.
struct DofKinds {
    const char* force;
    const char* displacement;
};
DofKinds kinds_of(const std::string& label) {
    if (label.rfind("rz@", 0) == 0) return {"moment", "rotation"};
    return {"force", "length"};
}

double factor(std::string_view kind) { return units::quantity(kind).factor; }

// One unknown of the printed system: a free DOF `a`, or the movement s of a
// joint along an inclined roller, ca·(DOF a) + cb·(DOF b) with (ca, cb) the
// unit direction of the roller's surface.
struct Unknown {
    std::string name;
    std::size_t a = 0;
    std::optional<std::size_t> b{};
    double ca = 1.0;
    double cb = 0.0;
    std::string joint{};
    double angle = 0.0;  // degrees from +x of the surface direction

    // The combination of f over the unknown's DOFs.
    template <class F>
    double apply(const F& f) const {
        return b ? ca * f(a) + cb * f(*b) : f(a);
    }
};

std::vector<Unknown> free_unknowns(const builder::Ctx& ctx, const StiffnessRecord& rec);

}  // namespace

// The display name of a degree-of-freedom label "comp@place": uC, vC, θC for
// a joint, θC(BC) for the own rotation of member BC's released end at C.
std::string pretty_dof(const builder::Ctx& ctx, const std::string& label) {
    const auto at_pos = label.find('@');
    if (at_pos == std::string::npos || label.find('@', at_pos + 1) != std::string::npos) {
        throw core::ValueError("malformed degree-of-freedom label '" + label + "'");
    }
    const std::string comp = label.substr(0, at_pos);
    const std::string place = label.substr(at_pos + 1);
    if (!all_digits(place)) {
        if (place.size() < 2) {
            throw core::ValueError("malformed degree-of-freedom label '" + label + "'");
        }
        const int member = parse_int(place.substr(0, place.size() - 1), label);
        const auto& m = ctx.model.member(member);
        if (place.back() != 'i' && place.back() != 'j') {
            throw core::ValueError("malformed degree-of-freedom label '" + label + "'");
        }
        // The end's own rotation, at the joint of that end: θD(CD).
        return "\u03b8" + ctx.labels.n(place.back() == 'i' ? m.i() : m.j()) + "(" + ctx.labels.m(member) + ")";
    }
    const int joint = parse_int(place, label);
    if (comp == "ux") return "u" + ctx.labels.n(joint);
    if (comp == "uy") return "v" + ctx.labels.n(joint);
    if (comp == "rz") return "\u03b8" + ctx.labels.n(joint);
    throw core::ValueError("unknown degree-of-freedom component in '" + label + "'");
}

namespace {

std::vector<Unknown> free_unknowns(const builder::Ctx& ctx, const StiffnessRecord& rec) {
    std::map<std::string, std::size_t> index;  // label → global DOF of the free ones
    for (std::size_t f : rec.free) index.emplace(at(rec.labels, f), f);
    std::vector<Unknown> out;
    std::set<std::size_t> taken;
    for (std::size_t f : rec.free) {
        if (taken.contains(f)) continue;
        const std::string& label = at(rec.labels, f);
        Unknown u;
        u.name = pretty_dof(ctx, label);
        u.a = f;
        if (label.rfind("ux@", 0) == 0 && all_digits(label.substr(3))) {
            const int joint = parse_int(label.substr(3), label);
            const auto other = index.find("uy@" + label.substr(3));
            const auto sup = ctx.model.support_at(joint);
            const auto comps = sup ? sup->components() : std::vector<std::string>{};
            if (other != index.end() && comps.size() == 1 && comps.front() == "Rn") {
                // The reaction acts along n = (cos φ, sin φ); the joint moves
                // along t ⟂ n, taken with its x part positive (upward when
                // t is vertical).
                const double phi = core::radians(sup->angle_deg());
                double tx = -std::sin(phi), ty = std::cos(phi);
                if (tx < -1e-12 || (std::abs(tx) <= 1e-12 && ty < 0.0)) {
                    tx = -tx;
                    ty = -ty;
                }
                if (std::abs(tx) > 1e-12 && std::abs(ty) > 1e-12) {
                    u.b = other->second;
                    u.ca = tx;
                    u.cb = ty;
                    u.joint = ctx.labels.n(joint);
                    u.name = "s" + u.joint;
                    u.angle = std::atan2(ty, tx) * 180.0 / std::numbers::pi;
                    taken.insert(other->second);
                }
            }
        }
        out.push_back(std::move(u));
    }
    return out;
}

}  // namespace

std::vector<Section> ds_sections(builder::Ctx& ctx, int start) {
    // The assembled equations are shown for a few free DOFs, or in full in
    // the instructor's and developer's modes.
    const bool every_matrix = ctx.mode == "instructor" || ctx.mode == "developer";
    const auto shows_K = [every_matrix](std::size_t free) { return free <= 12 || every_matrix; };
    const StiffnessRecord rec = StiffnessRecord::from_value(ctx.result.record, shows_K);
    const bool truss = rec.kind == "truss";

    std::vector<Step> steps;
    steps.push_back(Step{"Degrees of freedom",
                         std::string("Each joint has ") +
                             (truss ? "two translations" : "two translations and one rotation") +
                             ". The supports restrain some of them; the remaining free "
                             "displacements are the unknowns.",
                         {Equation{"[K]\\{D\\} = \\{P\\}", ctx.n(), "governing"}}});
    if (truss) {
        steps.push_back(Step{"Member stiffness matrix", "",
                             {Equation{"[k] = \\frac{AE}{L}\\,[c^{2},\\ cs,\\ -c^{2},\\ -cs;\\ "
                                       "\\ldots]",
                                       std::nullopt, "governing"}}});
    } else {
        steps.push_back(Step{
            "Member stiffness matrix",
            "In local axes each prismatic member has the stiffness matrix below; it is rotated to "
            "global axes with [k] = [T]\u1d40[k\u2032][T].",
            {Equation{"k'_{11} = \\frac{AE}{L},\\ k'_{22} = \\frac{12EI}{L^{3}},\\ k'_{23} = "
                      "\\frac{6EI}{L^{2}},\\ k'_{33} = \\frac{4EI}{L},\\ k'_{36} = \\frac{2EI}{L}",
                      std::nullopt, "governing"}}});
    }
    // The unknowns as the printed system has them: each free DOF, except
    // that a joint on an inclined roller moves only along the roller's
    // surface, so its two translations are one unknown s along that
    // direction t (u = tx·s, v = ty·s), and its rows and columns of [K] are
    // combined along t.
    const std::vector<Unknown> unknowns = free_unknowns(ctx, rec);
    if (unknowns.size() < rec.free.size()) {
        std::string along;
        for (const Unknown& u : unknowns) {
            if (!u.b) continue;
            along += std::string(along.empty() ? "" : " ") + "At " + u.joint +
                     " the roller lets the joint move only along its surface, at " + plain(u.angle, 1) +
                     "\u00b0 to the +x axis: its two translations are one unknown " + u.name + ", u" +
                     u.joint + " = " + plain(u.ca, 3) + u.name + " and v" + u.joint + " = " +
                     plain(u.cb, 3) + u.name + ", and its rows and columns of [K] and {P} are combined "
                     "in the same proportions.";
        }
        steps.front().explanation += " " + along;
    }
    std::vector<std::string> names;
    std::vector<std::string> own_ends;
    for (const Unknown& u : unknowns) {
        names.push_back(u.name);
        const std::string& label = at(rec.labels, u.a);
        if (!u.b && label.rfind("rz@", 0) == 0 && !all_digits(label.substr(3))) own_ends.push_back(u.name);
    }
    if (!own_ends.empty()) {
        // θD(CD): the member's own end at a hinge turns apart from the joint.
        std::string list;
        for (std::size_t k = 0; k < own_ends.size(); ++k) {
            if (k > 0) list += k + 1 == own_ends.size() ? " and " : ", ";
            list += own_ends[k];
        }
        steps.front().explanation += " At a hinge a released member end turns by its own angle: " + list +
                                     (own_ends.size() == 1 ? " is" : " are") +
                                     " the rotation of that member's end at the joint named.";
    }

    if (shows_K(rec.free.size())) {
        std::vector<std::string> cols{"DOF"};
        cols.insert(cols.end(), names.begin(), names.end());
        cols.emplace_back("P");
        std::vector<Row> rows;
        // Each entry in the display units of its row's force and its
        // column's displacement (a roller's movement is a translation).
        for (const Unknown& r : unknowns) {
            Row row{r.name};
            const DofKinds kr = kinds_of(at(rec.labels, r.a));
            for (const Unknown& c : unknowns) {
                const DofKinds kc = kinds_of(at(rec.labels, c.a));
                row.push_back(plain(r.apply([&](std::size_t a) {
                                        return c.apply([&](std::size_t b) { return rec.k(a, b); });
                                    }) * factor(kr.force) / factor(kc.displacement),
                                    1));
            }
            row.push_back(plain(r.apply([&](std::size_t a) { return at(rec.P, a); }) * factor(kr.force), 3));
            rows.push_back(std::move(row));
        }
        Step s{"Assembled free-DOF equations",
               "The member matrices are added into the global matrix; rows and columns of "
               "restrained displacements are removed."};
        s.table = make_table(cols, rows,
                             "Reduced stiffness matrix [K] and load vector {P} (" +
                                 numbers::unit_text("force") + ", " + numbers::unit_text("length") +
                                 (truss ? ")." : ", rad).") + stiffness_conversion(ctx),
                             true);
        steps.push_back(std::move(s));
    }
    {
        // Each displacement judged beside those of its kind about its joint
        // and the forces its members carry there, as the joint tables judge
        // them: what the solve left of a zero is 0 in either unit system.
        solver::result::Displacements solved;
        std::vector<std::optional<int>> joint_of(rec.labels.size());
        for (std::size_t a = 0; a < rec.labels.size() && a < rec.d.size(); ++a) {
            const std::string& label = rec.labels[a];
            const auto at_pos = label.find('@');
            if (at_pos == std::string::npos) continue;
            const std::string comp = label.substr(0, at_pos);
            const std::string place = label.substr(at_pos + 1);
            if (all_digits(place)) {
                const int joint = parse_int(place, label);
                joint_of[a] = joint;
                solver::result::JointDisplacement& d = solved[joint];
                if (comp == "ux") d.ux = rec.d[a];
                if (comp == "uy") d.uy = rec.d[a];
                if (comp == "rz") d.rz = rec.d[a];
            } else if (place.size() >= 2 && (place.back() == 'i' || place.back() == 'j')) {
                const auto& m = ctx.model.member(parse_int(place.substr(0, place.size() - 1), label));
                joint_of[a] = place.back() == 'i' ? m.i() : m.j();
            }
        }
        const residue::DisplacementSizes about(ctx.model, solved, ctx.result.fields);
        const std::vector<Row> rows = parallel::in_order(unknowns.size(), [&](std::size_t r) {
            const Unknown& u = unknowns[r];
            const std::string& label = at(rec.labels, u.a);
            const DofKinds k = kinds_of(label);
            double v = u.apply([&](std::size_t a) { return at(rec.d, a); });
            if (const std::optional<int> joint = at(joint_of, u.a)) {
                const std::string place = label.substr(label.find('@') + 1);
                if (!all_digits(place)) {
                    v = about.end_rotation(parse_int(place.substr(0, place.size() - 1), label), *joint, v);
                } else if (label.rfind("rz@", 0) == 0) {
                    v = about.rz(*joint, v);
                } else {
                    // The unknown's direction: ux, uy or a combination of both.
                    const auto weight = [&](std::size_t a, double c, const char* comp) {
                        return at(rec.labels, a).rfind(comp, 0) == 0 ? c : 0.0;
                    };
                    double cx = weight(u.a, u.b ? u.ca : 1.0, "ux@");
                    double cy = weight(u.a, u.b ? u.ca : 1.0, "uy@");
                    if (u.b) {
                        cx += weight(*u.b, u.cb, "ux@");
                        cy += weight(*u.b, u.cb, "uy@");
                    }
                    v = about.along(*joint, v, cx, cy);
                }
            }
            return Row{u.name, numbers::sci_text(v * factor(k.displacement), 5)};
        });
        Step s{"Joint displacements", "Solving [K]{D} = {P}:"};
        s.table = make_table({"DOF", "Displacement (" + numbers::unit_text("length") + " or rad)"}, rows,
                             "Solved displacements.");
        steps.push_back(std::move(s));
    }
    {
        const auto& members = ctx.model.members();
        // Each end action judged beside those of its kind (the forces N and
        // V, or the moments) of the member and of the members meeting it.
        const residue::FieldSizes sizes(ctx.model, ctx.result.fields);
        const std::vector<Row> rows = parallel::in_order(members.size(), [&](std::size_t k) {
            const auto& m = members[k];
            if (!ctx.result.end_forces.contains(m.id())) {
                throw core::KeyError(core::num::integer(m.id()));
            }
            const auto& f = ctx.result.end_forces.at(m.id());
            const double forces = std::max(sizes.about(m.id(), residue::Field::N), sizes.about(m.id(), residue::Field::V));
            const double moments = sizes.about(m.id(), residue::Field::M);
            const auto cell = [&](double v, residue::Field field) {
                const bool moment = field == residue::Field::M;
                return numbers::cell(residue::beside(v, moment ? moments : forces), moment ? "moment" : "force");
            };
            using residue::Field;
            return Row{ctx.labels.m(m.id()), cell(f.N_i, Field::N), cell(f.V_i, Field::V), cell(f.M_i, Field::M),
                       cell(f.N_j, Field::N), cell(f.V_j, Field::V), cell(f.M_j, Field::M)};
        });
        Step s{"Member end forces",
               "{f} = [k\u2032][T]{d} + {fixed-end forces of its own loads} for every member (local axes, "
               "on the member, counter-clockwise moments positive)."};
        s.table = make_table({"Member", "N\u1d62", "V\u1d62", "M\u1d62", "N\u2c7c", "V\u2c7c",
                              "M\u2c7c"},
                             rows,
                             "Member end forces (" + numbers::unit_text("force") + ", " +
                                 numbers::unit_text("moment") + ").");
        steps.push_back(std::move(s));
    }

    std::vector<Section> out;
    out.push_back(
        Section{"direct_stiffness", step_heading(start, "Matrix Stiffness Method"), std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "The reactions are the forces required at the restrained displacements: {R} = [K]{D} "
        "\u2212 {P}."));
    return out;
}

}  // namespace solution::method_sections
