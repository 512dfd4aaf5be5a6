// The method-specific derivation sections of the worked solution, chosen by
// the result's primary method.
//
// `sections` looks the primary-method code up in a fixed table of fifteen
// codes and returns the sections of that method's builder unchanged.  Every
// builder takes (ctx, start) and heads its sections "STEP <start> — …",
// "STEP <start + 1> — …" in the order it returns them.
//
// The classical equilibrium method's derivation is the derivation of the
// support reactions by equilibrium.  The derivations of the other methods
// are not available yet: the four determinate truss methods give only the
// support reactions section with which their derivation opens, and the
// approximate methods give no section, so the document's completeness shows
// the missing parts.
//
// The indeterminate methods (force method in its three presentations,
// three-moment equation, slope-deflection, moment distribution, Kani,
// direct stiffness) each return two sections: the method's derivation
// numbered `start` (keys "force_method", "three_moment", "slope_deflection",
// "moment_distribution", "kani", "direct_stiffness") and the support
// reactions from the member end actions numbered `start` + 1 (key
// "reactions", which sets the gate "reactions").  They read the method
// record through the method's typed reader and catch nothing: a record that
// lacks a key fails the build with that lookup error.
#pragma once

#include <string_view>
#include <vector>

#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::method_sections {

using Builder = std::vector<schema::Section> (*)(builder::Ctx& ctx, int start);

// The dispatch table: primary-method code -> section builder, in order.
struct Entry {
    std::string_view code;
    Builder builder;
};
const std::vector<Entry>& TABLE();

// The sections of ctx.result.primary_method, matched exactly (no aliases).
// A code without an entry throws core::KeyError naming the code before any
// builder runs.
std::vector<schema::Section> sections(builder::Ctx& ctx, int start);

// "classical_equilibrium": one section, the support reactions by
// equilibrium numbered `start`.
std::vector<schema::Section> equilibrium_sections(builder::Ctx& ctx, int start);

// Builders of the other methods (see the note at the top of this header).
std::vector<schema::Section> joints_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> tension_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> eqmatrix_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> truss_cut_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> force_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> three_moment_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> sd_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> md_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> kani_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> ds_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> approx_sections(builder::Ctx& ctx, int start);

}  // namespace solution::method_sections
