// The method-specific derivation sections of the worked solution, chosen by
// the result's primary method.
//
// `sections` looks the primary-method code up in a fixed table of fifteen
// codes and returns the sections of that method's builder unchanged.  Every
// builder takes (ctx, start) and heads its sections "STEP <start> — …",
// "STEP <start + 1> — …" in the order it returns them.
//
// The classical equilibrium method's derivation is the derivation of the
// support reactions by equilibrium.  The four determinate truss methods open
// with that section too, then narrate their method record (their builders
// and shared pieces: solution/truss_sections).
//
// The indeterminate methods (force method in its three presentations,
// three-moment equation, slope-deflection, moment distribution, Kani,
// direct stiffness) and the approximate ones (portal, cantilever) each
// return two sections: the method's derivation numbered `start` (keys
// "force_method", "three_moment", "slope_deflection", "moment_distribution",
// "kani", "direct_stiffness", "approximate") and the support
// reactions from the member end actions numbered `start` + 1 (key
// "reactions", which sets the gate "reactions").  They read the method
// record through the method's typed reader and catch nothing: a record that
// lacks a key fails the build with that lookup error.
#pragma once

#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::method_sections {

using Builder = std::vector<schema::Section> (*)(builder::Ctx& ctx, int start);

// Long tables of the derivation sections keep at most this many leading
// rows outside the instructor and developer modes.
inline constexpr int MAX_ROWS_STUDENT = 6;

// The rows of a long table as the audience mode shows them: unchanged in
// the "instructor" and "developer" modes and whenever there are at most
// MAX_ROWS_STUDENT + 2 rows; otherwise the first MAX_ROWS_STUDENT rows, one
// row with "…" in each column (as many as the first row has) and the last
// row.
core::Value::List _rows_limit(const builder::Ctx& ctx, const core::Value::List& rows);

// Whether _rows_limit shortens a table of n rows in the context's mode.
bool _rows_shortened(const builder::Ctx& ctx, std::size_t n);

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

// "method_of_joints": the reactions, then "zero_force" (one step per
// zero-force member, or one step saying there is none) and "joints" (per
// joint in solving order: two numbered governing lines with their worked
// lines, the forces found and, but in the compact mode, the joint's free
// body; then the members solved together, if any).  Reads the method
// record (missing lists count as empty; a missing key inside an entry is
// core::KeyError).
std::vector<schema::Section> joints_sections(builder::Ctx& ctx, int start);
// "tension_coefficients": the reactions, then the tension-coefficient
// equations and table from the record's "table" (core::KeyError without).
std::vector<schema::Section> tension_sections(builder::Ctx& ctx, int start);
// "equilibrium_matrix": the reactions, then every joint's x and y equation
// (not in the compact mode) and every member force from result.axial.
std::vector<schema::Section> eqmatrix_sections(builder::Ctx& ctx, int start);
// "method_of_sections": the reactions, "sections" (the cut with its figure,
// then one numbered equation per cut entry with its force) and, when members
// outside the cut remain, "remaining" (not in the compact mode): their
// forces joint by joint from the cut forces (`joint_sequence`), each joint
// with its two sums as the method of joints writes them, and any the joints
// do not reach by themselves as solved together from the statics.  Every
// record key is required (core::KeyError).
std::vector<schema::Section> truss_cut_sections(builder::Ctx& ctx, int start);

// Builders of the other methods (see the note at the top of this header).
std::vector<schema::Section> force_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> three_moment_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> sd_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> md_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> kani_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> ds_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> approx_sections(builder::Ctx& ctx, int start);

}  // namespace solution::method_sections
