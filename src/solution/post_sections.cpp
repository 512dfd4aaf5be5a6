// The sections after the analysis: the stiffness parts of a joint's
// displacement, the displacement section, a truss's members and loads
// between joints, and the dispatch to each family's sections (beams in
// post_sections_beams.cpp, frames' and trusses' members in
// post_sections_members.cpp, the storey drift in post_sections_drift.cpp).
#include "solution/post_sections.hpp"

#include "solution/method_sections_internal.hpp"
#include "solution/post_sections_internal.hpp"
#include "solution/residue.hpp"

namespace solution::post_sections {

using namespace internal;

namespace detail {

StiffnessParts stiffness_parts(const model::structure::StructuralModel& model) {
    // Every member E = I = 1; a truss member's area s, every other member's
    // r, far above it, for the beams and columns are axially rigid as the
    // classical methods take them.  A statically determinate frame's
    // displacement is then exactly u = b + a/s + c/r: the runs (s, r),
    // (2s, r), (4s, r) give a (and eliminate a c'/s² should the forces
    // depend on the stiffnesses after all), and (s, 2r) the rigid members'
    // residue c/r, which b leaves out.  s keeps the axial stiffness s/L
    // well above the bending one 12/L³ of the shortest member.
    double s = 1e4;
    for (const auto& m : model.members()) {
        const double L = model.geometry(m).L;
        if (L > 1e-12) s = std::max(s, 1e4 * 12.0 / (L * L));
    }
    const double r = 1e3 * s;
    const auto scaled = [&](double bar, double rigid) {
        std::vector<model::structure::Member> members;
        members.reserve(model.members().size());
        for (const auto& m : model.members()) {
            const double A = m.role() == "truss" ? bar : rigid;
            members.push_back(m.with([A](model::structure::Member::Fields& f) {
                f.E = 1.0;
                f.A = A;
                f.I = 1.0;
            }));
        }
        model::structure::ModelChanges changes;
        changes.members = std::move(members);
        return model.replace(changes);
    };
    std::array<solver::matrix::MatrixResult, 4> runs;
    for (int k = 0; k < 4; ++k) {
        const auto scales = k < 3 ? std::pair{s * static_cast<double>(1 << k), r} : std::pair{s, 2.0 * r};
        runs[static_cast<std::size_t>(k)] = solver::matrix::solve(*scaled(scales.first, scales.second), "frame");
        if (!runs[static_cast<std::size_t>(k)].ok) return {};
    }
    // Coefficients (b of 1/EI, a of 1/EA) of one quantity from its values,
    // and whether the change between them is more than rounding (relative
    // to `size`, the largest value of its kind).
    const auto split = [&](double u1, double u2, double u3, double u4, double size) {
        const double d12 = u1 - u2;
        const double d23 = u2 - u3;
        const double rigid = 2.0 * (u1 - u4);
        const double a = 2.0 * s * (4.0 * d23 - d12);
        const double b = u3 - a / (4.0 * s) - (d12 - 2.0 * d23) / 6.0 - rigid;
        const double noise = 1e-11 * size;
        const auto zero_if_noise = [&](double v) { return std::abs(v) <= 1e-9 * size ? 0.0 : v; };
        if (std::abs(d12) <= noise && std::abs(d23) <= noise)
            return Coefficients{zero_if_noise(u3 - rigid), 0.0};
        return Coefficients{zero_if_noise(b), a};
    };
    double size_u = 0.0;
    double size_r = 0.0;
    for (const auto& [id, d] : runs[0].displacements) {
        size_u = std::max({size_u, std::abs(d.ux), std::abs(d.uy)});
        size_r = std::max(size_r, std::abs(d.rz));
    }
    for (const auto& [end, r] : runs[0].end_rotations) size_r = std::max(size_r, std::abs(r));

    StiffnessParts out;
    out.ok = true;
    for (const auto& [id, d1] : runs[0].displacements) {
        if (!runs[1].displacements.contains(id) || !runs[2].displacements.contains(id)) continue;
        if (!runs[3].displacements.contains(id)) continue;
        const auto& d2 = runs[1].displacements.at(id);
        const auto& d3 = runs[2].displacements.at(id);
        const auto& d4 = runs[3].displacements.at(id);
        out.joints.insert_or_assign(id, JointParts{split(d1.ux, d2.ux, d3.ux, d4.ux, size_u),
                                                   split(d1.uy, d2.uy, d3.uy, d4.uy, size_u),
                                                   split(d1.rz, d2.rz, d3.rz, d4.rz, size_r)});
    }
    for (const auto& [end, r1] : runs[0].end_rotations) {
        if (!runs[1].end_rotations.contains(end) || !runs[2].end_rotations.contains(end) ||
            !runs[3].end_rotations.contains(end))
            continue;
        out.end_rotations.insert_or_assign(end, split(r1, runs[1].end_rotations.at(end), runs[2].end_rotations.at(end),
                                                      runs[3].end_rotations.at(end), size_r));
    }
    return out;
}

bool parts_agree(const StiffnessParts& parts, const solver::result::Displacements& disp) {
    if (disp.empty()) return false;
    double size = 0.0;
    for (const auto& [id, d] : disp) size = std::max({size, std::abs(d.ux), std::abs(d.uy)});
    // (What the stiffness that stands in for a rigid member leaves of a zero
    // is rounding beside the size.)
    const double tol = numbers::BESIDE * size;
    // u = b + a/s for an axial stiffness s times the bending one, s ≥ 1.
    const auto agree = [&](double u, const Coefficients& c) {
        const double e = u - c.of_EI;
        if (std::abs(e) <= tol) return true;
        return (e > 0.0) == (c.of_EA > 0.0) && std::abs(e) <= std::abs(c.of_EA) * (1.0 + 1e-6) + tol;
    };
    for (const auto& [id, d] : disp) {
        if (!parts.joints.contains(id)) return false;
        const JointParts& p = parts.joints.at(id);
        if (!agree(d.ux, p.ux) || !agree(d.uy, p.uy)) return false;
    }
    return true;
}

StiffnessParts printed_parts(const model::structure::StructuralModel& model, int degree, bool real,
                             const solver::result::Displacements& disp) {
    // (An indeterminate frame's truss members are axially rigid, as the
    // classical methods take them.)
    const bool bars = degree == 0 && std::any_of(model.members().begin(), model.members().end(),
                                                 [](const auto& m) { return m.role() == "truss"; });
    if (real || !bars) return {};
    StiffnessParts parts = stiffness_parts(model);
    if (!parts.ok || !parts_agree(parts, disp)) return {};
    return parts;
}

std::string over_stiffness(const Coefficients& c, bool rotation) {
    // E·I·u in kN·m³ and E·A·u in kN·m; E·I·θ in kN·m² and E·A·θ in kN:
    // values of an ordinary size, written as the translations are.
    const auto value = [&](double v, std::string_view kind) { return numbers::figures_text(dv(v, kind), 3); };
    const char* of_EI = rotation ? "rigidity" : "rigidity_length";
    const char* of_EA = rotation ? "force" : "moment";
    std::string out;
    if (c.of_EI != 0.0) out = value(c.of_EI, of_EI) + "/EI";
    if (c.of_EA != 0.0) {
        if (out.empty()) {
            out = value(c.of_EA, of_EA) + "/EA";
        } else {
            out += (c.of_EA < 0.0 ? " \u2212 " : " + ") + value(std::abs(c.of_EA), of_EA) + "/EA";
        }
    }
    return out.empty() ? "0" : out;
}

}  // namespace detail

schema::Section displacement_section(builder::Ctx& ctx, int number) {
    const bool real = displacements_real(ctx);
    const solver::result::Displacements empty;
    const solver::result::Displacements& disp =
        ctx.result.displacements.has_value() ? *ctx.result.displacements : empty;
    // A frame's members are taken as axially rigid, as the classical
    // methods and the unit-load deflection take them: without E, A and I
    // a translation is written over EI alone.  A truss member in a frame
    // deforms only along its axis, so there each translation and rotation
    // is written over the stiffnesses it depends on: bending over EI, the
    // axial shortening over EA.
    const detail::StiffnessParts parts = detail::printed_parts(ctx.model, ctx.cls.degree(), real, disp);
    const bool split = parts.ok;
    const std::string ei = real ? "" : "/EI";
    // Over EI a translation is E·I·u (kN·m³), a length once divided by E·I
    // (kN·m²); a rotation E·I·θ (kN·m²).
    // Nothing over EI is 0.
    const auto over = [&](const std::string& value) { return value == "0" ? value : value + ei; };
    const auto trans = [&](double u) {
        return real ? cell(u, "deflection", 3) : over(numbers::cell_figures(u, "rigidity_length", 3));
    };
    // A rotation in radians is small, so it is written in powers of ten;
    // E·I·θ is of an ordinary size and written as E·I·u is.
    const auto rot = [&](double r) {
        return real ? numbers::sci_text(numbers::clean(r)) : over(numbers::cell_figures(r, "rigidity", 3));
    };
    const std::string len_kind = real ? "deflection" : "length";

    // At a hinge the member ends turn by different angles: such a joint
    // gets one row per member end, named by its member.
    struct Row {
        int joint;
        std::optional<solver::result::MemberEnd> end;
    };
    std::vector<Row> order;
    bool hinged = false;
    for (const int id : ctx.model.used_node_ids()) {
        const auto members = ctx.model.members_at(id);
        const bool released = std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return (m.i() == id && m.release_i()) || (m.j() == id && m.release_j());
        });
        if (!released) {
            order.push_back({id, std::nullopt});
            continue;
        }
        hinged = true;
        for (const auto& m : members) {
            if (m.i() == id) order.push_back({id, solver::result::MemberEnd{m.id(), "i"}});
            if (m.j() == id) order.push_back({id, solver::result::MemberEnd{m.id(), "j"}});
        }
    }
    // A displacement is judged against those about its joint and the
    // forces its members carry there: what the solve left of a zero is 0,
    // as every table of displacements writes it.
    const auto at = [&](int id) {
        return disp.contains(id) ? disp.at(id) : solver::result::JointDisplacement{};
    };
    const residue::DisplacementSizes about(ctx.model, disp, ctx.result.fields);
    const auto cleaned = [&](int id) { return about.clean(id, at(id)); };
    const std::vector<std::vector<std::string>> rows =
        parallel::in_order(order.size(), [&](std::size_t k) {
            const Row& row = order[k];
            const int id = row.joint;
            const solver::result::JointDisplacement d = cleaned(id);
            // The member of a hinge's row has a column of its own: names
            // that short are never cut, so two rows never read the same.
            std::vector<std::string> out{ctx.labels.n(id)};
            if (hinged) out.push_back(row.end ? ctx.labels.m(row.end->first) : "\u2014");
            if (split && parts.joints.contains(id)) {
                const detail::JointParts& p = parts.joints.at(id);
                detail::Coefficients r = p.rz;
                if (row.end && parts.end_rotations.contains(*row.end))
                    r = parts.end_rotations.at(*row.end);
                out.push_back(detail::over_stiffness(p.ux, false));
                out.push_back(detail::over_stiffness(p.uy, false));
                out.push_back(detail::over_stiffness(r, true));
                return out;
            }
            double r = d.rz;
            if (row.end && ctx.result.end_rotations.contains(*row.end))
                r = about.end_rotation(row.end->first, id, ctx.result.end_rotations.at(*row.end));
            out.push_back(trans(d.ux));
            out.push_back(trans(d.uy));
            out.push_back(rot(r));
            return out;
        });
    core::cancel::check();
    schema::Step joints;
    joints.title = "Joint displacements";
    joints.explanation =
        "Joint translations and rotations of the frame (rotation counter-clockwise positive).";
    if (hinged) {
        joints.explanation +=
            " The member ends at a hinge rotate separately, so each has its own row, named by "
            "its member.";
    }
    if (split) {
        joints.explanation +=
            " E, A and I are not assigned, so each value is given over the stiffness it depends "
            "on: bending over EI (" + unit_text("rigidity") + " units), the stretch of the truss "
            "members, which alone deform along their axes, over EA (" + unit_text("force") + " units).";
    } else if (const auto relative = real ? std::nullopt : solver::deflection::relative_rigidity(ctx.model)) {
        joints.explanation += " E is not assigned, so values are given in terms of EI (" + unit_text("rigidity") +
                              " units), with I that of member " + ctx.labels.m(relative->member) +
                              "; each other member's rigidity is EI times the ratio of its I to that one.";
    } else if (!real) {
        joints.explanation += " " + method_sections::stiffness_gap(ctx).clause + ", so values are given in terms of EI (" +
                              unit_text("rigidity") + " units).";
    }
    std::vector<std::string> columns{"Joint"};
    if (hinged) columns.emplace_back("Member end");
    for (std::string c : {column("u\u2093", len_kind), column("uy", len_kind), std::string("\u03B8 (rad)")})
        columns.push_back(std::move(c));
    joints.table = make_table(columns, rows, "Joint displacements.");
    core::cancel::check();
    schema::Section section{
        "displacements", heading(number, "Joint Rotations and Translations"), schema::moved_list(std::move(joints))};

    const auto& tags = ctx.cls.characteristics();
    if (tags.contains("multistory") || tags.contains("sway_possible")) {
        if (auto step = storey_drift_step(ctx, disp, real, trans, over)) section.steps.push_back(std::move(*step));
    }
    ctx.gates.insert_or_assign("displacements", true);
    return section;
}


// ---------------------------------------------------------------------------
// Dispatch

schema::Section truss_behaviour(builder::Ctx& ctx) {
    // An ideal truss draws no shear-force diagram: the gate "sfd" starts
    // false unless a section has already set it.
    if (!ctx.gates.contains("sfd")) ctx.gates.insert_or_assign("sfd", false);
    const auto info = transfer(ctx);
    if (!info) {
        schema::Step step;
        step.title = "Two-force members";
        step.explanation =
            "Each member is modeled as a two-force member. Therefore, under ideal truss "
            "assumptions, the members resist axial force only. Shear force and bending moment are "
            "not member actions in the ideal truss model. Tension is taken as positive.";
        return schema::Section{
            "truss_behaviour", "STEP 2 \u2014 Ideal Truss Member Behaviour", schema::moved_list(std::move(step))};
    }
    std::vector<std::string> beam, axial_loaded, plain_members;
    for (const int id : info->beam_columns) beam.push_back(ctx.labels.m(id));
    for (const int id : info->axial_only_loaded) axial_loaded.push_back(ctx.labels.m(id));
    for (const auto& m : ctx.model.members()) {
        if (!info->members.contains(m.id())) plain_members.push_back(ctx.labels.m(m.id()));
    }
    std::string text =
        "All joints are pinned. A member loaded only at its joints is a two-force member: it "
        "resists axial force only, with no shear or bending. ";
    if (!beam.empty()) {
        const bool many = beam.size() > 1;
        text +=
            std::string("Member") + (many ? "s" : "") + " " + join(beam, ", ") + " also carr" +
            (many ? "y" : "ies") +
            " load between the joints. A pin-ended member is not an axial-only bar under such a "
            "load: it is a beam-column whose end moments are zero, but which keeps its bending "
            "stiffness and develops shear and bending moment along its span. ";
    }
    if (!axial_loaded.empty()) {
        text += "The load on member " + join(axial_loaded, ", ") +
                " acts along its axis and causes axial force only. ";
    }
    text += "Tension is taken as positive.";

    std::vector<std::pair<int, const solver::truss_member_loads::MemberTransfer*>> loaded;
    for (const auto& [id, t] : info->members) loaded.emplace_back(id, &t);
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::string>> jrows;
    for (const auto& [id, t] : loaded) {
        for (const auto& [node, load] : t->joint_loads) {
            jrows.push_back(
                {ctx.labels.m(id), ctx.labels.n(node), cell(load.first, "force"), cell(load.second, "force")});
        }
    }
    std::vector<std::vector<std::string>> trows;
    for (const auto& n : beam)
        trows.push_back({n, "Pin-ended beam-column (axial + shear + bending)"});
    for (const auto& n : axial_loaded) trows.push_back({n, "Axial-only (load along its axis)"});
    for (const auto& n : plain_members) trows.push_back({n, "Axial-only truss member"});

    schema::Step types;
    types.title = "Member types";
    types.explanation = std::move(text);
    types.table = make_table({"Member", "Analysed as"}, trows, "How each member is analysed.");
    schema::Step loads;
    loads.title = "Loads between joints \u2192 joint loads";
    loads.explanation =
        "With the joints held, each loaded member acts as a simply supported beam; condensing its "
        "two released end rotations gives its end reactions exactly. Their reversals act on the "
        "joints, and the truss is then solved under joint loads only. The member keeps its own "
        "span "
        "action, which is added back to its truss force afterwards. No load is approximated and no "
        "joint is made rigid.";
    loads.table =
        make_table({"Member", "Joint", column("F\u2093", "force"), column("Fy", "force")}, jrows,
                   "Joint loads from the loads between joints (global axes; + right, + up).");
    return schema::Section{"truss_behaviour",
                           "STEP 2 \u2014 Truss Members and Loads Between Joints",
                           schema::moved_list(std::move(types), std::move(loads))};
}

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    if (ctx.truss()) return truss_sections(ctx, start);
    if (ctx.stype() == "beam") return beam_sections(ctx, start);
    return frame_sections(ctx, start);
}

}  // namespace solution::post_sections
