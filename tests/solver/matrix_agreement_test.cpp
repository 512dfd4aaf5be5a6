// The sparse analysis path against the dense reference path: on a table of
// models (beams, frames with releases and inclined rollers, trusses,
// mechanisms, near-mechanisms, cantilever arms) both give the same verdicts,
// the same mechanism modes and messages, and numbers that agree to 1e-10
// relative; the sparse path's displacements are bit for bit those of the
// reduced product Zᵀ·K·Z; the sway modes by sparse elimination equal those
// of the reference route.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include "model/structure.hpp"
#include "solver/kinematics.hpp"
#include "solver/methods/force_method.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::matrix::Matrix;
using solver::matrix::MatrixResult;
using solver::matrix::SolveOptions;
using test_support::steel;

struct Case {
    const char* name;
    StructuralModel model;
    const char* kind;
    bool stable;  // the expected verdict, worked out by hand
    // Agreement of the numbers with real properties: 1e-10, except for the
    // near-mechanisms (condition numbers near 1e10, where rounding alone
    // moves either path's answers by some 1e-10).
    double tol = 1e-10;
};

// Portal 6 m × 4 m: fixed at 1, a roller at 4 inclined at `angle`, a hinge
// at the top of the right column, a lateral load and a beam load.
StructuralModel portal(double angle, bool hinge) {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3, false, hinge), steel(3, 3, 4)},
                           {Support(1, "fixed"), Support(4, "roller", angle)},
                           {NodalLoad(1, 2, 10.0, 0.0, 0.0)}, {test_support::udl(1, 2, 6.0, 12.0)});
}


std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"propped cantilever", test_support::propped_cantilever(), "frame", true});
    out.push_back({"simple beam", test_support::simple_beam(), "frame", true});
    // Two spans with a hinge over the middle support: stable.
    out.push_back({"hinged continuous beam",
                   StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
                                   {steel(1, 1, 2, false, true), steel(2, 2, 3)},
                                   {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")},
                                   {}, {test_support::udl(1, 1, 5.0, 8.0), test_support::udl(2, 2, 5.0, 8.0)}),
                   "frame", true});
    out.push_back({"portal, vertical roller", portal(90.0, false), "frame", true});
    out.push_back({"portal, hinge, roller at 60 degrees", portal(60.0, true), "frame", true});
    out.push_back({"portal, hinge, roller at 0 degrees", portal(0.0, true), "frame", true});
    out.push_back({"storey frame 3 x 2", test_support::storey_frame(3, 2, 3.5, 6.0, 8.0, 15.0),
                   "frame", true});
    // A frame with a bar (role "truss") bracing one bay and a free cantilever arm.
    out.push_back({"braced frame with a cantilever arm",
                   StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0),
                                    Node(5, 8, 4)},
                                   {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4),
                                    steel(4, 1, 3, false, false, "truss"), steel(5, 3, 5)},
                                   {Support(1, "pin"), Support(4, "pin")},
                                   {NodalLoad(1, 5, 0.0, -15.0, 0.0), NodalLoad(2, 2, 5.0, 0.0, 0.0)},
                                   {}),
                   "frame", true});
    out.push_back({"pratt truss", test_support::pratt_truss(6, 3.0, 90.0), "truss", true});
    out.push_back({"pratt truss on an inclined roller", test_support::pratt_truss(6, 3.0, 75.0), "truss", true});
    // Mechanisms: a beam on two rollers, a portal with hinges at both
    // column tops on pinned bases, a truss panel without its diagonal.
    out.push_back({"beam on two rollers",
                   StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                                   {Support(1, "roller"), Support(2, "roller")},
                                   {NodalLoad(1, 2, 1.0, -5.0, 0.0)}, {}),
                   "frame", false});
    out.push_back({"portal with four hinges",
                   StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                                   {steel(1, 1, 2), steel(2, 2, 3, true, true), steel(3, 3, 4)},
                                   {Support(1, "pin"), Support(4, "pin")},
                                   {NodalLoad(1, 2, 10.0, 0.0, 0.0)}, {}),
                   "frame", false});
    out.push_back({"square truss without a diagonal",
                   StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 4), Node(4, 0, 4)},
                                   {Member(1, 1, 2, "truss", false, false, 2e8, 0.01),
                                    Member(2, 2, 3, "truss", false, false, 2e8, 0.01),
                                    Member(3, 3, 4, "truss", false, false, 2e8, 0.01),
                                    Member(4, 4, 1, "truss", false, false, 2e8, 0.01)},
                                   {Support(1, "pin"), Support(2, "roller")},
                                   {NodalLoad(1, 3, 5.0, 0.0, 0.0)}, {}),
                   "truss", false});
    // Near-mechanisms: a three-hinged arch whose crown sits 1 mm above the
    // line of its springings (stable, badly conditioned), and a roller whose
    // direction is 0.001° off the beam axis (stable).
    out.push_back({"shallow three-hinged arch",
                   StructuralModel({Node(1, 0, 0), Node(2, 5, 0.001), Node(3, 10, 0)},
                                   {steel(1, 1, 2, false, true), steel(2, 2, 3)},
                                   {Support(1, "pin"), Support(3, "pin")},
                                   {NodalLoad(1, 2, 0.0, -10.0, 0.0)}, {}),
                   "frame", true, 1e-8});
    // A roller 0.003° off the beam axis holds the beam's rotation about the
    // pin by E·A/L·sin²(0.003°) = 4.6e-10 with unit properties, about 7e-10 of
    // the largest stiffness: stable by the eigenvalue test's 1e-10 limit, but
    // inside the sparse check's first safety band (ten times the limit on
    // the Gershgorin bound), so its second (twice the limit on a closer
    // bound) or the eigenvalue test decides.  At 0.0018° (2.5e-10 of the
    // largest) and 0.0015° (1.75e-10) it is stable by the limit, the latter
    // inside the second band too; at 0.001° it is 7.6e-11 of the largest: a
    // mechanism by that limit.
    for (const auto& [name, angle, stable] :
         std::vector<std::tuple<const char*, double, bool>>{
             {"roller 0.003 degrees off the beam axis", 0.003, true},
             {"roller 0.0018 degrees off the beam axis", 0.0018, true},
             {"roller 0.0015 degrees off the beam axis", 0.0015, true},
             {"roller 0.001 degrees off the beam axis", 0.001, false}}) {
        out.push_back({name,
                       StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                                       {Support(1, "pin"), Support(2, "roller", angle)},
                                       {NodalLoad(1, 2, 1.0, -5.0, 0.0)}, {}),
                       "frame", stable, 1e-8});
    }
    return out;
}

// Agreement relative to the largest value of the compared kind: all
// displacements together, all forces and moments together (a value that
// should be zero, such as a moment at a hinge, carries the rounding of the
// largest ones).  `tol` is 1e-10; for the axially rigid analyses (axial
// stiffness × 1e6, a condition number near 1e14) rounding alone reaches
// 1e-7 in either path, and the two agree to 1e-6.
struct Agreement {
    double tol;
    void close(const std::vector<double>& s, const std::vector<double>& d,
               const std::string& what, double scale) const {
        ASSERT_EQ(s.size(), d.size()) << what;
        for (std::size_t k = 0; k < s.size(); ++k)
            EXPECT_LE(std::abs(s[k] - d[k]), tol * scale)
                << what << " #" << k << ": " << s[k] << " vs " << d[k];
    }
};

void expect_same(const MatrixResult& s, const MatrixResult& d, const Agreement& agree) {
    ASSERT_EQ(s.ok, d.ok);
    EXPECT_EQ(s.message, d.message);
    EXPECT_EQ(s.mechanism_modes, d.mechanism_modes);
    ASSERT_EQ(s.reactions.size(), d.reactions.size());
    std::vector<double> rs, rd;
    for (std::size_t k = 0; k < s.reactions.size(); ++k) {
        EXPECT_EQ(s.reactions[k].node, d.reactions[k].node);
        EXPECT_EQ(s.reactions[k].component, d.reactions[k].component);
        EXPECT_EQ(s.reactions[k].angle_deg, d.reactions[k].angle_deg);
        rs.push_back(s.reactions[k].value);
        rd.push_back(d.reactions[k].value);
    }
    ASSERT_EQ(s.displacements.size(), d.displacements.size());
    std::vector<double> us, ud, ts, td;
    for (const auto& [id, u] : d.displacements) {
        ASSERT_TRUE(s.displacements.contains(id));
        const auto& v = s.displacements.at(id);
        us.insert(us.end(), {v.ux, v.uy});
        ud.insert(ud.end(), {u.ux, u.uy});
        ts.push_back(v.rz);
        td.push_back(u.rz);
    }
    ASSERT_EQ(s.end_rotations.size(), d.end_rotations.size());
    for (const auto& [end, r] : d.end_rotations) {
        ts.push_back(s.end_rotations.at(end));
        td.push_back(r);
    }
    ASSERT_EQ(s.end_forces.size(), d.end_forces.size());
    std::vector<double> fs, fd, ms, md;
    for (const auto& [id, f] : d.end_forces) {
        const auto& g = s.end_forces.at(id);
        for (const char* key : {"N_i", "V_i", "N_j", "V_j"}) {
            fs.push_back(g.at(key));
            fd.push_back(f.at(key));
        }
        for (const char* key : {"M_i", "M_j"}) {
            ms.push_back(g.at(key));
            md.push_back(f.at(key));
        }
        fs.push_back(s.axial.at(id));
        fd.push_back(d.axial.at(id));
    }
    auto largest = [](std::initializer_list<const std::vector<double>*> groups) {
        double m = 1e-300;
        for (const auto* g : groups)
            for (double v : *g) m = std::max(m, std::abs(v));
        return m;
    };
    const double displacement_scale = largest({&ud, &td});
    const double force_scale = largest({&rd, &fd, &md});
    agree.close(us, ud, "translations", displacement_scale);
    agree.close(ts, td, "rotations", displacement_scale);
    agree.close(rs, rd, "reactions", force_scale);
    agree.close(fs, fd, "end forces", force_scale);
    agree.close(ms, md, "end moments", force_scale);
    ASSERT_EQ(s.system.has_value(), d.system.has_value());
    if (!s.system) return;
    EXPECT_EQ(s.system->labels, d.system->labels);
    EXPECT_EQ(Matrix(s.system->K), Matrix(d.system->K));
    EXPECT_EQ(s.system->P, d.system->P);
    EXPECT_EQ(Matrix(s.system->C), Matrix(d.system->C));
    // The same free space: Zs·Zsᵀ and Zd·Zdᵀ are the same projector.
    const Matrix Zs(s.system->Z);
    const Matrix Zd(d.system->Z);
    ASSERT_EQ(Zs.cols(), Zd.cols());
    EXPECT_LE((Zs * Zs.transpose() - Zd * Zd.transpose()).cwiseAbs().maxCoeff(), 1e-10);
}

void expect_close(double sparse, double dense, const std::string& what) {
    const double scale = std::max(1.0, std::abs(dense));
    EXPECT_LE(std::abs(sparse - dense), 1e-10 * scale) << what << ": " << sparse << " vs " << dense;
}

TEST(MatrixAgreement, SparsePathGivesTheReferenceAnswers) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        SolveOptions sparse;
        sparse.dense_up_to = 0;  // the sparse path however small the system
        SolveOptions dense;
        dense.dense = true;
        for (const auto& [unit, check, axial] :
             std::vector<std::tuple<bool, bool, double>>{{false, false, 1.0},
                                                         {false, false, 1e6},
                                                         {true, false, 1.0},
                                                         {true, true, 1.0}}) {
            SCOPED_TRACE((unit ? "unit " : "real ") + std::string(check ? "check" : "solve") +
                         (axial == 1.0 ? "" : ", axially rigid"));
            sparse.unit_properties = dense.unit_properties = unit;
            sparse.check_only = dense.check_only = check;
            sparse.axial_scale = dense.axial_scale = axial;
            const MatrixResult s = solver::matrix::solve(c.model, c.kind, sparse);
            const MatrixResult d = solver::matrix::solve(c.model, c.kind, dense);
            if (axial == 1.0) {
                EXPECT_EQ(d.ok, c.stable);
            }
            expect_same(s, d, Agreement{axial == 1.0 ? c.tol : 1e-6});
        }
    }
}

// The solve of a small system (at most dense_up_to unknowns, the classroom
// models), a Cholesky factorisation where the constraints need no
// decomposition, against the reference path: the same verdicts and
// messages (mechanisms included, which it leaves to the reference path),
// numbers that agree to rounding, and the same free space.
TEST(MatrixAgreement, SmallSystemsGiveTheReferenceAnswers) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        SolveOptions small;
        SolveOptions dense;
        dense.dense = true;
        for (const double axial : {1.0, 1e6}) {
            SCOPED_TRACE(axial == 1.0 ? "" : "axially rigid");
            small.axial_scale = dense.axial_scale = axial;
            const MatrixResult s = solver::matrix::solve(c.model, c.kind, small);
            const MatrixResult d = solver::matrix::solve(c.model, c.kind, dense);
            if (axial == 1.0) {
                EXPECT_EQ(d.ok, c.stable);
            }
            expect_same(s, d, Agreement{axial == 1.0 ? c.tol : 1e-6});
        }
    }
}

// The sparse path's displacements are, bit for bit, those of an L·D·Lᵀ
// solve (approximate minimum degree ordering) of the reduced system formed
// as the product Zᵀ·K·Z from the result's own arrays: whether the reduced
// stiffness is taken as a block of K (supports along the axes) or
// multiplied out (inclined supports), it is the product entry for entry.
TEST(MatrixAgreement, SparseDisplacementsAreThoseOfTheReducedProduct) {
    std::vector<Case> models = cases();
    models.push_back({"storey frame 8 x 6", test_support::storey_frame(8, 6, 3.5, 6.0, 8.0, 15.0),
                      "frame", true});
    // Large enough for the factorisation and the member loads to be shared
    // among threads.
    models.push_back({"storey frame 40 x 40",
                      test_support::storey_frame(40, 40, 3.5, 6.0, 8.0, 15.0), "frame", true});
    for (const Case& c : models) {
        if (!c.stable || c.tol != 1e-10) continue;
        SCOPED_TRACE(c.name);
        SolveOptions sparse;
        sparse.dense_up_to = 0;
        const MatrixResult r = solver::matrix::solve(c.model, c.kind, sparse);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_TRUE(r.system.has_value());
        const auto& sys = *r.system;
        const solver::matrix::SparseMatrix Kr(sys.Z.transpose() * sys.K * sys.Z);
        using Ldlt =
            Eigen::SimplicialLDLT<solver::matrix::SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;
        const Ldlt f(Kr);
        ASSERT_EQ(f.info(), Eigen::Success);
        const solver::matrix::Vector q = f.solve(solver::matrix::Vector(sys.Z.transpose() * sys.P));
        const solver::matrix::Vector d = sys.Z * q;
        ASSERT_EQ(d.size(), sys.d.size());
        for (Eigen::Index k = 0; k < d.size(); ++k) ASSERT_EQ(sys.d(k), d(k)) << sys.labels[k];
    }
}

// The solution of the model's equations to the last bits: the L·D·Lᵀ solve
// of the reduced product Kr, refined until the corrections stop mattering
// with residuals Zᵀ·(P − Σ k_e·d_e) summed in long double member by member
// from each member's own matrix (the model itself, not the assembled K,
// whose every entry rounds a sum of members' entries).  For rigidly joined
// members without releases.
solver::matrix::Vector accurate_solution(const model::structure::StructuralModel& model,
                                         const solver::matrix::MatrixSystem& sys,
                                         const solver::matrix::SparseMatrix& Kr,
                                         const solver::matrix::Vector& Pr) {
    using Ldlt =
        Eigen::SimplicialLDLT<solver::matrix::SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;
    const Ldlt f(Kr);
    EXPECT_EQ(f.info(), Eigen::Success);
    std::map<std::string, Eigen::Index> dof;
    for (std::size_t k = 0; k < sys.labels.size(); ++k) dof[sys.labels[k]] = static_cast<Eigen::Index>(k);
    struct Block {
        std::array<Eigen::Index, 6> at;
        solver::matrix::Matrix6 k;
    };
    std::vector<Block> blocks;
    for (const model::structure::Member& m : model.members()) {
        const auto g = model.geometry(m);
        Block blk{};
        const std::string ends[2] = {std::to_string(m.i()), std::to_string(m.j())};
        for (int e = 0; e < 2; ++e) {
            blk.at[static_cast<std::size_t>(3 * e)] = dof.at("ux@" + ends[e]);
            blk.at[static_cast<std::size_t>(3 * e + 1)] = dof.at("uy@" + ends[e]);
            blk.at[static_cast<std::size_t>(3 * e + 2)] = dof.at("rz@" + ends[e]);
        }
        EXPECT_FALSE(m.release_i() || m.release_j());
        const solver::matrix::Matrix6 T = solver::matrix::transformation(g.c, g.s);
        blk.k = T.transpose() * solver::matrix::frame_k(*m.E(), *m.A(), *m.I(), g.L) * T;
        blocks.push_back(blk);
    }
    solver::matrix::Vector x = f.solve(Pr);
    for (int step = 0; step < 6; ++step) {
        const solver::matrix::Vector d = sys.Z * x;
        std::vector<long double> r(static_cast<std::size_t>(d.size()));
        for (Eigen::Index k = 0; k < d.size(); ++k) r[static_cast<std::size_t>(k)] = sys.P(k);
        for (const Block& blk : blocks)
            for (int p = 0; p < 6; ++p)
                for (int q = 0; q < 6; ++q)
                    r[static_cast<std::size_t>(blk.at[static_cast<std::size_t>(p)])] -=
                        static_cast<long double>(blk.k(p, q)) *
                        static_cast<long double>(d(blk.at[static_cast<std::size_t>(q)]));
        solver::matrix::Vector rd(d.size());
        for (Eigen::Index k = 0; k < d.size(); ++k) rd(k) = static_cast<double>(r[static_cast<std::size_t>(k)]);
        x += f.solve(solver::matrix::Vector(sys.Z.transpose() * rd));
    }
    return x;
}

// Reduced systems of many unknowns take another factorisation (supernodal,
// refined once).  The assembled matrix rounds each of its entries, a sum of
// members' entries: its exact solution lies some 6e-11 (relative,
// norm-wise) from the model's for the 160 x 32 frame, and every solve of it
// at least as far.  The displacements are within 1e-10 of the model's
// solution, and no further from it than those of the L·D·Lᵀ solve of the
// reduced product but for that rounding; the stability check's verdict is
// unchanged.
TEST(MatrixAgreement, LargeSystemsAgreeWithTheReducedProductsSolve) {
    const std::vector<Case> models = {
        {"storey frame 72 x 72", test_support::storey_frame(72, 72, 3.5, 6.0, 8.0, 15.0), "frame",
         true},
        {"storey frame 160 x 32", test_support::storey_frame(160, 32, 3.2, 6.0, 5.0, 10.0), "frame",
         true},
    };
    for (const Case& c : models) {
        SCOPED_TRACE(c.name);
        SolveOptions check;
        check.unit_properties = true;
        check.check_only = true;
        EXPECT_TRUE(solver::matrix::solve(c.model, c.kind, check).ok);
        const MatrixResult r = solver::matrix::solve(c.model, c.kind);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_TRUE(r.system.has_value());
        const auto& sys = *r.system;
        ASSERT_GT(sys.Z.cols(), 15000);
        const solver::matrix::SparseMatrix Kr(sys.Z.transpose() * sys.K * sys.Z);
        const solver::matrix::Vector Pr = sys.Z.transpose() * sys.P;
        using Ldlt =
            Eigen::SimplicialLDLT<solver::matrix::SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;
        const Ldlt f(Kr);
        ASSERT_EQ(f.info(), Eigen::Success);
        const solver::matrix::Vector plain = sys.Z * f.solve(Pr);
        const solver::matrix::Vector exact = sys.Z * accurate_solution(c.model, sys, Kr, Pr);
        ASSERT_EQ(sys.d.size(), exact.size());
        const double error = (sys.d - exact).norm();
        EXPECT_LE(error, 1e-10 * exact.norm());
        EXPECT_LE(error, 1.1 * (plain - exact).norm());
    }
}

TEST(MatrixAgreement, SparseEliminationGivesTheReferenceSwayModes) {
    std::vector<std::pair<const char*, StructuralModel>> models;
    for (const Case& c : cases())
        if (std::string(c.kind) == "frame") models.emplace_back(c.name, c.model);
    models.emplace_back("storey frame 6 x 4", test_support::storey_frame(6, 4, 3.5, 6.0, 8.0));
    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name);
        const auto fast = solver::kinematics::sway_modes(model);
        const auto ref = solver::kinematics::detail::sway_modes(model, true);
        ASSERT_EQ(fast.size(), ref.size());
        EXPECT_EQ(solver::kinematics::sway_mode_count(model), ref.size());
        for (std::size_t k = 0; k < ref.size(); ++k) {
            EXPECT_EQ(fast[k].reference, ref[k].reference);
            // A joint or member a mode leaves out stays put: compare over
            // those either route lists.
            for (const auto* listed : {&fast[k], &ref[k]}) {
                for (const auto& [id, t] : listed->translations) {
                    const std::pair<double, double> still{0.0, 0.0};
                    expect_close(fast[k].translations.get(id, still).first, ref[k].translations.get(id, still).first,
                                 "translation x");
                    expect_close(fast[k].translations.get(id, still).second,
                                 ref[k].translations.get(id, still).second, "translation y");
                }
                for (const auto& [id, p] : listed->psi)
                    expect_close(fast[k].psi.get(id, 0.0), ref[k].psi.get(id, 0.0), "psi");
            }
        }
    }
    // One mode per storey for the storey frame: the count by hand.
    EXPECT_EQ(solver::kinematics::sway_modes(test_support::storey_frame(6, 4, 3.5, 6.0, 8.0)).size(), 6u);
}

}  // namespace

// Near the eigenvalue test's limit the stability check gives that test's
// verdict: on the primary structures of the force method for storey frames
// (released until they hang from one support, their smallest eigenvalue with
// unit properties some 1e-9 of the largest) and on a chain of members held
// by a pin and a roller nearly along its axis, whose one weak mode is swept
// across the limit.
TEST(MatrixAgreement, StabilityNearTheLimitIsTheEigenvalueTests) {
    std::vector<std::pair<std::string, StructuralModel>> models;
    for (const auto& [storeys, bays] : std::vector<std::pair<int, int>>{{4, 4}, {10, 10}}) {
        const StructuralModel frame = test_support::storey_frame(storeys, bays, 3.5, 6.0, 8.0, 15.0);
        const int degree = 3 * (bays + 1) + 3 * (storeys * (2 * bays + 1)) - 3 * (storeys + 1) * (bays + 1);
        models.emplace_back("primary of the storey frame " + std::to_string(storeys) + " x " +
                                std::to_string(bays),
                            *solver::methods::force_method::apply_releases(
                                frame, solver::methods::force_method::choose_redundants(frame, "frame", degree)));
    }
    for (const double angle : {0.5, 0.3, 0.2, 0.15, 0.1, 0.07}) {
        std::vector<Node> nodes;
        std::vector<Member> members;
        for (int k = 0; k <= 20; ++k) nodes.emplace_back(k + 1, 0.5 * k, 0.0);
        for (int k = 0; k < 20; ++k) members.push_back(steel(k + 1, k + 1, k + 2));
        models.emplace_back("chain on a roller " + std::to_string(angle) + " degrees off its axis",
                            StructuralModel(nodes, members, {Support(1, "pin"), Support(21, "roller", angle)}));
    }
    SolveOptions check;
    check.unit_properties = true;
    check.check_only = true;
    SolveOptions reference = check;
    reference.dense = true;
    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name);
        const MatrixResult s = solver::matrix::solve(model, "frame", check);
        const MatrixResult d = solver::matrix::solve(model, "frame", reference);
        EXPECT_EQ(s.ok, d.ok);
        EXPECT_EQ(s.mechanism_modes, d.mechanism_modes);
    }
}

// The stability test of a small system (at most 48 unknowns) gives the
// reference path's verdict and modes: a 10-member chain on a pin and a
// roller turned ever closer to its axis (from clearly stable to a
// mechanism), the ten-panel Pratt truss, the same truss without one
// diagonal (a mechanism), on an inclined roller, and two bars meeting at an
// apex ever flatter (a near-mechanism, then one).
TEST(MatrixAgreement, SmallStabilityTestsGiveTheReferenceVerdicts) {
    std::vector<std::tuple<std::string, StructuralModel, std::string>> models;
    for (const double angle : {5.0, 1.0, 0.3, 0.1, 0.03, 0.01, 0.003}) {
        std::vector<Node> nodes;
        std::vector<Member> members;
        for (int k = 0; k <= 10; ++k) nodes.emplace_back(k + 1, 0.5 * k, 0.0);
        for (int k = 0; k < 10; ++k) members.push_back(steel(k + 1, k + 1, k + 2));
        models.emplace_back("chain on a roller " + std::to_string(angle) + " degrees off its axis",
                            StructuralModel(nodes, members, {Support(1, "pin"), Support(11, "roller", angle)}),
                            "frame");
    }
    const StructuralModel pratt = test_support::pratt_truss(10);
    models.emplace_back("Pratt truss", pratt, "truss");
    std::vector<Member> without = pratt.members();
    without.erase(without.begin() + 11);  // the third panel's diagonal (four bars a panel)
    models.emplace_back("Pratt truss without a diagonal",
                        StructuralModel(pratt.nodes(), without, pratt.supports(), pratt.nodal_loads(), {}),
                        "truss");
    models.emplace_back("Pratt truss on an inclined roller", test_support::pratt_truss(10, 5.0, 60.0), "truss");
    for (const double h : {1.0, 1e-3, 1e-5, 1e-7, 1e-9}) {
        models.emplace_back("two bars at an apex " + std::to_string(h) + " high",
                            StructuralModel({Node(1, 0, 0), Node(2, 2, 0), Node(3, 1, h)},
                                            {steel(1, 1, 3), steel(2, 2, 3)},
                                            {Support(1, "pin"), Support(2, "pin")}),
                            "truss");
    }
    SolveOptions check;
    check.unit_properties = true;
    check.check_only = true;
    SolveOptions reference = check;
    reference.dense = true;
    int stable = 0;
    for (const auto& [name, model, kind] : models) {
        SCOPED_TRACE(name);
        const MatrixResult s = solver::matrix::solve(model, kind, check);
        const MatrixResult d = solver::matrix::solve(model, kind, reference);
        EXPECT_EQ(s.ok, d.ok);
        EXPECT_EQ(s.mechanism_modes, d.mechanism_modes);
        stable += d.ok ? 1 : 0;
    }
    // Both verdicts occur.
    EXPECT_GT(stable, 0);
    EXPECT_LT(stable, static_cast<int>(models.size()));
}

namespace {

// Two mode lists alike up to each mode's sign and the rounding of the two
// eigenvector computations: the same labels, values within 1e-6.
void expect_same_modes(const std::vector<solver::matrix::MechanismMode>& a,
                       const std::vector<solver::matrix::MechanismMode>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(a[k].size(), b[k].size()) << "mode " << k;
        const double sign = a[k].begin()->second * b[k].begin()->second < 0.0 ? -1.0 : 1.0;
        for (const auto& [label, value] : a[k]) {
            ASSERT_TRUE(b[k].contains(label)) << label;
            EXPECT_NEAR(value, sign * b[k].at(label), 1e-6) << label;
        }
    }
}

}  // namespace

// Systems too large for the dense test to settle a doubt within a moment
// (here about 420 unknowns) are settled by the sparse test alone, with the
// dense test's verdict on either side of its limit, and a mechanism's modes
// alike: a 140-joint chain on a pin and a roller turned ever closer to the
// chain's axis (its smallest eigenvalue falls with the angle's square, from
// clearly stable to a mechanism for the test), and a long beam on vertical
// rollers, which slides sideways (one mode: every joint along +X or −X by
// the same amount).
TEST(MatrixAgreement, LargeSystemsAreSettledWithoutTheDenseTest) {
    const auto chain = [](int joints, const std::vector<Support>& supports) {
        std::vector<Node> nodes;
        std::vector<Member> members;
        for (int k = 0; k < joints; ++k) nodes.emplace_back(k + 1, 0.5 * k, 0.0);
        for (int k = 0; k + 1 < joints; ++k) members.push_back(steel(k + 1, k + 1, k + 2));
        return StructuralModel(nodes, members, supports);
    };
    SolveOptions check;
    check.unit_properties = true;
    check.check_only = true;
    SolveOptions reference = check;
    reference.dense = true;
    std::vector<bool> verdicts;
    for (const double angle : {5.0, 1.0, 0.1, 0.03, 0.01, 0.003, 0.001}) {
        SCOPED_TRACE(angle);
        const StructuralModel m = chain(140, {Support(1, "pin"), Support(140, "roller", angle)});
        const MatrixResult s = solver::matrix::solve(m, "frame", check);
        const MatrixResult d = solver::matrix::solve(m, "frame", reference);
        EXPECT_EQ(s.ok, d.ok);
        expect_same_modes(s.mechanism_modes, d.mechanism_modes);
        verdicts.push_back(d.ok);
    }
    EXPECT_TRUE(std::count(verdicts.begin(), verdicts.end(), true) > 0);
    EXPECT_TRUE(std::count(verdicts.begin(), verdicts.end(), false) > 0);

    std::vector<Support> rollers;
    for (int k = 1; k <= 151; k += 10) rollers.emplace_back(k, "roller");
    const solver::matrix::Stability slides = solver::matrix::is_stable(chain(151, rollers), "frame");
    EXPECT_FALSE(slides.ok);
    ASSERT_EQ(slides.modes.size(), 1u);
    const solver::matrix::MechanismMode& mode = slides.modes[0];
    ASSERT_EQ(mode.size(), 151u);
    const double first = mode.begin()->second;
    EXPECT_NEAR(std::abs(first), 1.0, 1e-9);
    for (const auto& [label, value] : mode) {
        EXPECT_EQ(label.rfind("ux@", 0), 0u) << label;
        EXPECT_NEAR(value, first, 1e-9) << label;
    }
}
