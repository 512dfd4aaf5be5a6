#include "engine/method_catalog.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace engine::method_catalog {

namespace {

using types::MethodOption;
using types::MethodState;

// The fixed reasons; "force_method", "slope_deflection" and
// "moment_distribution" are put together in `reason`.
constexpr std::array<CodeText, 18> FIXED_REASONS{{
    {"classical_equilibrium",
     "The structure is statically determinate, so equilibrium alone gives every reaction and "
     "internal force."},
    {"method_of_joints", "Finds every member force, one joint at a time."},
    {"method_of_sections", "Finds the force in a few chosen members quickly."},
    {"tension_coefficients",
     "Uses coordinate differences instead of angles; convenient for coordinate-defined trusses."},
    {"equilibrium_matrix", "Writes every joint equation at once and solves them as one system."},
    {"flexibility_matrix", "Matrix form of the force method; systematic for several redundants."},
    {"castigliano",
     "Uses strain energy: the derivative of U with respect to each redundant equals zero."},
    {"three_moment",
     "Applicable to consecutive spans of this continuous beam; one equation is written for each "
     "interior support."},
    {"kani",
     "An iterative rotation-contribution method, convenient for continuous beams and building "
     "frames."},
    {"direct_stiffness",
     "General member-based matrix method that applies to any stable 2-D structure. Includes axial "
     "deformation; classical methods assume axially rigid members, so results can differ "
     "slightly."},
    {"portal_method",
     "Approximate: assumes inflection points at mid-height of columns (at the base of "
     "pinned-base columns) and mid-span of beams."},
    {"cantilever_method",
     "Approximate: assumes column axial forces vary linearly with distance from the column "
     "centroid (inflection points at mid-height of columns, at the base of pinned-base "
     "columns)."},
    {"double_integration",
     "Integrates EI v\u2033 = M(x) twice and applies the support boundary conditions."},
    {"moment_area", "Uses the area and first moment of the M/EI diagram between two points."},
    {"conjugate_beam",
     "Loads an imaginary beam with M/EI; its shear and moment give slope and deflection."},
    {"unit_load",
     "Applies a unit load at the point of interest; \u0394 = \u03a3\u222bMm/EI dx "
     "(+ \u03a3NnL/AE)."},
    {"castigliano_deflection",
     "The displacement equals the derivative of the strain energy with respect to a load at that "
     "point."},
    {"from_displacement_method",
     "The joint rotations and translations are unknowns of the selected method, so they are read "
     "directly."},
}};

template <std::size_t N>
const CodeText* lookup(const std::array<CodeText, N>& table, std::string_view code) noexcept {
    for (const auto& e : table)
        if (e.first == code) return &e;
    return nullptr;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// Names carried by the tags that begin with `prefix` (everything after the
// first colon), sorted as text.
std::vector<std::string> tagged_names(const std::set<std::string>& tags,
                                      std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& t : tags)
        if (t.starts_with(prefix)) out.push_back(t.substr(t.find(':') + 1));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string_view title_of(std::string_view code) noexcept {
    const CodeText* e = lookup(TITLES, code);
    return e ? e->second : std::string_view{};
}

std::string title_for(std::string_view code, std::string_view stype) {
    const CodeText* e = lookup(TITLES, code);
    if (!e) throw core::KeyError("Unknown method code: " + std::string(code));
    if (code == "classical_equilibrium") {
        if (stype == "beam") return "Classical Determinate Beam Analysis";
        if (stype == "frame") return "Classical Determinate Frame Analysis";
    }
    return std::string(e->second);
}

std::string canonical(std::string_view code) {
    const CodeText* e = lookup(ALIASES, code);
    return std::string(e ? e->second : code);
}

bool requires_member_properties(std::string_view code, std::string_view stype) {
    const std::string current = canonical(code);
    const bool property =
        std::find(PROPERTY_METHODS.begin(), PROPERTY_METHODS.end(), current) !=
        PROPERTY_METHODS.end();
    return property && ascii_lower(stype) != "cable";
}

std::string reason(std::string_view code, int d, bool sway, bool hinge) {
    if (code == "force_method") {
        const std::string n = core::num::integer(d);
        return "Suitable because the structure is statically indeterminate to degree " + n +
               "; " + n + " compatibility equation(s) are needed.";
    }
    if (code == "slope_deflection")
        return std::string("Uses joint rotations") + (sway ? " and sidesway" : "") +
               " as unknowns; one equilibrium equation per unknown.";
    if (code == "moment_distribution") {
        // A hinge is no rigid joint: the member ends released there carry no
        // moment, as pinned ends do.
        const std::string joints =
            hinge ? "Applicable because the joints are rigid except at the internal hinge, whose "
                    "released member ends carry no moment and are treated as pinned ends (3EI/L, "
                    "no carry-over); unbalanced joint moments are distributed by stiffness"
                  : "Applicable because the structure is rigid-jointed; unbalanced joint moments "
                    "are distributed by stiffness";
        return joints + (sway ? ", with a sway correction." : ".");
    }
    const CodeText* e = lookup(FIXED_REASONS, code);
    if (!e) throw core::KeyError("No reason for method code: " + std::string(code));
    return std::string(e->second);
}

// ---------------------------------------------------------------------------

Catalogue build(std::string_view stype, int degree, const std::set<std::string>& tags,
                int /*spans*/, int /*sway_modes*/, bool stable) {
    const auto has = [&tags](std::string_view tag) { return tags.contains(std::string(tag)); };
    const bool recommend = stable && degree >= 0;
    const std::vector<std::string> missing_EI = tagged_names(tags, "missing_EI:");
    const std::vector<std::string> missing_EA = tagged_names(tags, "missing_EA:");
    // The axial-only bars of a frame among missing_EI: they need E and A.
    const std::vector<std::string> missing_bar = tagged_names(tags, "missing_bar:");
    const auto bar = [&](const std::string& name) {
        return std::binary_search(missing_bar.begin(), missing_bar.end(), name);
    };
    const bool sway = has("sway_possible");
    const bool truss = stype == "truss";

    Catalogue out;

    std::vector<std::string> stiff_needs;
    if (truss) {
        for (const auto& name : missing_EA) stiff_needs.push_back("E and A for Member " + name);
    } else if (!missing_EI.empty() || !missing_EA.empty()) {
        std::vector<std::string> names = missing_EI;
        names.insert(names.end(), missing_EA.begin(), missing_EA.end());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const auto& name : names)
            stiff_needs.push_back((bar(name) ? "E and A for Member " : "E, A and I for Member ") + name);
    }

    // Needs of a relative-stiffness classical method.  When no member has the
    // data, the method works with the same stiffness for every member.
    const auto rel = [&](bool truss_kind) {
        const std::vector<std::string>& missing = truss_kind ? missing_EA : missing_EI;
        std::vector<std::string> needs;
        if (missing.empty()) return needs;
        if (has("all_missing")) {
            out.assume_constant = true;
            return needs;
        }
        for (const auto& name : missing)
            needs.push_back(std::string(truss_kind || bar(name) ? "E and A" : "E and I") + " for Member " +
                            name);
        return needs;
    };

    const auto add = [&](std::string_view code, int rank, std::vector<std::string> needs = {},
                         std::string_view category = "primary") {
        MethodState state =
            (rank == 1 && recommend) ? MethodState::RECOMMENDED : MethodState::AVAILABLE;
        if (!needs.empty()) state = MethodState::NEEDS_DATA;
        out.methods.emplace_back(std::string(code), title_for(code, stype), std::string(category),
                                 state, reason(code, degree, sway, has("internal_hinge")),
                                 std::move(needs), rank);
    };

    // Offers a ranked list of primary codes; "direct_stiffness" waits for
    // every member's section data, the others for relative stiffnesses.
    const auto add_ranked = [&](const std::vector<std::string_view>& codes, bool truss_kind) {
        int rank = 1;
        for (std::string_view code : codes) {
            if (code == "direct_stiffness")
                add(code, rank, stiff_needs);
            else
                add(code, rank, rel(truss_kind));
            ++rank;
        }
    };

    // Primary offers.
    if (truss) {
        if (degree == 0) {
            add("method_of_joints", 1);
            add("method_of_sections", 2);
            add("tension_coefficients", 3);
            add("equilibrium_matrix", 4);
            add("direct_stiffness", 5, stiff_needs);
        } else if (degree > 0) {
            std::vector<std::string_view> codes;
            if (degree <= 2) {
                codes = {"force_method", "flexibility_matrix", "castigliano", "direct_stiffness"};
            } else {
                codes = {"direct_stiffness"};
                if (degree <= 6) codes.push_back("flexibility_matrix");
                if (degree <= 4) codes.push_back("force_method");
            }
            add_ranked(codes, true);
        }
    } else if (degree == 0) {
        add("classical_equilibrium", 1);
        add("direct_stiffness", 2, stiff_needs);
    } else {
        const bool beam = stype == "beam";
        const bool frame = stype == "frame";
        const bool hinge = has("internal_hinge");
        const bool continuous = has("continuous") && !hinge && beam;
        const bool kani_ok = !hinge;

        std::vector<std::string_view> start;
        if (beam && (has("propped_cantilever") || has("fixed_fixed")))
            start = {"force_method", "slope_deflection", "moment_distribution", "castigliano",
                     "direct_stiffness"};
        else if (continuous)
            start = {"three_moment", "moment_distribution", "slope_deflection", "kani",
                     "force_method", "flexibility_matrix", "direct_stiffness"};
        else if (frame && (has("multistory") || degree >= 6))
            start = {"moment_distribution", "kani", "direct_stiffness", "slope_deflection",
                     "flexibility_matrix"};
        else if (frame && sway)
            start = {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
                     "force_method"};
        else if (degree <= 2)
            start = {"force_method", "slope_deflection", "moment_distribution", "castigliano",
                     "direct_stiffness"};
        else
            start = {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
                     "flexibility_matrix"};

        const bool flexibility_fits = degree >= 2 && degree <= 6;
        std::vector<std::string_view> codes;
        for (std::string_view code : start) {
            if (code == "force_method" && degree > 4) continue;
            if (code == "flexibility_matrix" && !flexibility_fits) continue;
            if (code == "castigliano" && degree > 2) continue;
            if (code == "kani" && !kani_ok) continue;
            codes.push_back(code);
        }
        const auto listed = [&codes](std::string_view code) {
            return std::find(codes.begin(), codes.end(), code) != codes.end();
        };
        if (!listed("castigliano") && degree <= 2) codes.push_back("castigliano");
        if (!listed("flexibility_matrix") && flexibility_fits)
            codes.push_back("flexibility_matrix");
        add_ranked(codes, false);
    }

    // Approximate offers for lateral loads on a regular building frame.
    if (stype == "frame" && has("regular_building_frame") && has("lateral_only")) {
        add("portal_method", 1, {}, "approximate");
        add("cantilever_method", 2, {}, "approximate");
    }

    // Deflection offers.
    std::vector<std::string_view> deflection;
    if (truss) {
        deflection = {"unit_load", "castigliano_deflection"};
    } else if (stype == "beam") {
        if (has("internal_hinge"))
            deflection = {"double_integration", "unit_load", "castigliano_deflection"};
        else if (degree == 0)
            deflection = {"double_integration", "moment_area", "conjugate_beam", "unit_load",
                          "castigliano_deflection"};
        else
            deflection = {"double_integration", "moment_area", "unit_load",
                          "castigliano_deflection"};
    } else {
        deflection = {"unit_load", "castigliano_deflection"};
    }
    int rank = 1;
    for (std::string_view code : deflection) add(code, rank++, {}, "deflection");
    add("from_displacement_method", 0, {}, "deflection");

    return out;
}

}  // namespace engine::method_catalog
