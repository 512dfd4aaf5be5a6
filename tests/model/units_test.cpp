#include "units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/errors.hpp"

namespace {

// The active system is process-wide: every test leaves "SI" behind.
class Units : public ::testing::Test {
protected:
    void SetUp() override { units::set_system("SI"); }
    void TearDown() override { units::set_system("SI"); }
};

TEST_F(Units, StartsInSIWithInternalForceUnit) {
    EXPECT_EQ(units::system(), "SI");
    EXPECT_EQ(units::quantity("force"), (units::Quantity{"\\mathrm{kN}", "kN", 1.0}));
}

// The US constants are the exact definitions: a kip is 1000 lbf, the
// weight of 453.59237 kg under 9.80665 m/s² (4448.2216152605 N), the foot
// 0.3048 m and the inch 25.4 mm; a ksi is a kip on (25.4 mm)².  The derived
// values by hand: 4.4482216152605 × 0.3048 = 1.35581794833140 kN·m,
// 4.4482216152605 / 0.3048 = 14.5939029372064 kN/m and 4448.2216152605 N /
// 645.16 mm² = 6.89475729316836 MPa.
TEST_F(Units, ConstantsAreTheExactDefinitions) {
    EXPECT_EQ(units::KN_PER_KIP, 4.4482216152605);
    EXPECT_EQ(units::M_PER_FT, 0.3048);
    EXPECT_EQ(units::MM_PER_IN, 25.4);
    EXPECT_NEAR(units::MPA_PER_KSI, 6.89475729316836, 1e-14);
    EXPECT_NEAR(units::KNM_PER_KIPFT, 1.35581794833140, 1e-14);
    EXPECT_NEAR(units::KNPM_PER_KIPPFT, 14.5939029372064, 1e-13);
    EXPECT_NEAR(units::KNM2_PER_KIPFT2, 0.413253310651411, 1e-15);
    EXPECT_NEAR(units::KNM3_PER_KIPFT3, 0.125959609086550, 1e-15);
}

struct TableRow {
    const char* system;
    const char* kind;
    const char* unit;
    const char* text;
    double factor;  // the decimal value of the table, to 12 significant digits
};

TEST_F(Units, TablesOfBothSystems) {
    const std::vector<TableRow> rows = {
        {"SI", "force", "\\mathrm{kN}", "kN", 1.0},
        {"SI", "moment", "\\mathrm{kN \\cdot m}", "kN\u00b7m", 1.0},
        {"SI", "length", "\\mathrm{m}", "m", 1.0},
        {"SI", "intensity", "\\mathrm{kN/m}", "kN/m", 1.0},
        {"SI", "deflection", "\\mathrm{mm}", "mm", 1000.0},
        {"SI", "stress", "\\mathrm{MPa}", "MPa", 0.001},
        {"SI", "rotation", "\\mathrm{rad}", "rad", 1.0},
        {"SI", "rigidity", "\\mathrm{kN \\cdot m^{2}}", "kN\u00b7m\u00b2", 1.0},
        {"SI", "rigidity_length", "\\mathrm{kN \\cdot m^{3}}", "kN\u00b7m\u00b3", 1.0},
        // 1 kN = 224.808943 lbf; 1 kN·m = 737.562149 lbf·ft.
        {"US", "force", "\\mathrm{kip}", "kip", 0.224808943100},
        {"US", "moment", "\\mathrm{kip \\cdot ft}", "kip\u00b7ft", 0.737562149277},
        {"US", "length", "\\mathrm{ft}", "ft", 3.28083989501},
        {"US", "intensity", "\\mathrm{kip/ft}", "kip/ft", 0.0685217658568},
        {"US", "deflection", "\\mathrm{in}", "in", 39.3700787402},
        // 1 MPa = 145.037738 psi, and the table's stress is held in kPa.
        {"US", "stress", "\\mathrm{ksi}", "ksi", 0.000145037737730},
        {"US", "rotation", "\\mathrm{rad}", "rad", 1.0},
        // 1 kip·ft² = 4.4482216 kN × 0.09290304 m² = 0.41325331 kN·m²; one
        // more foot: 0.12595961 kN·m³.
        {"US", "rigidity", "\\mathrm{kip \\cdot ft^{2}}", "kip\u00b7ft\u00b2", 2.41982332440},
        {"US", "rigidity_length", "\\mathrm{kip \\cdot ft^{3}}", "kip\u00b7ft\u00b3", 7.93905290158},
    };
    for (const auto& r : rows) {
        const units::Quantity& q = units::quantity(r.kind, r.system);
        EXPECT_EQ(q.unit, r.unit) << r.system << " " << r.kind;
        EXPECT_EQ(q.text, r.text) << r.system << " " << r.kind;
        EXPECT_NEAR(q.factor, r.factor, std::abs(r.factor) * 5e-12) << r.system << " " << r.kind;
    }
    // The US factors are quotients of the constants, not rounded decimals.
    EXPECT_EQ(units::quantity("force", "US").factor, 1.0 / 4.4482216152605);
    EXPECT_EQ(units::quantity("deflection", "US").factor, 1000.0 / 25.4);
    EXPECT_EQ(units::quantity("moment", "US").factor, 1.0 / (4.4482216152605 * 0.3048));
    EXPECT_EQ(units::quantity("intensity", "US").factor, 1.0 / (4.4482216152605 / 0.3048));
    EXPECT_EQ(units::quantity("stress", "US").factor, 0.001 / (4448.2216152605 / 645.16));
}

TEST_F(Units, ConversionsInTheActiveSystem) {
    EXPECT_EQ(units::to_display(0.0123, "deflection"), 12.3);
    EXPECT_EQ(units::to_display(250000.0, "stress"), 250.0);
    for (const char* kind : {"force", "moment", "length", "intensity", "rotation"}) {
        EXPECT_EQ(units::to_display(-7.25, kind), -7.25) << kind;
    }

    units::set_system("US");
    EXPECT_EQ(units::system(), "US");
    EXPECT_NEAR(units::to_display(10.0, "force"), 2.24808943099710, 1e-14);
    EXPECT_EQ(units::to_display(1.0, "force"), 1.0 / 4.4482216152605);
    EXPECT_EQ(units::to_display(0.0254, "deflection"), 1.0);
    EXPECT_EQ(units::to_display(1.0, "length"), 3.280839895013123);
    EXPECT_EQ(units::from_display(1.0, "length"), 0.3048);
    EXPECT_EQ(units::to_display(0.5, "rotation"), 0.5);
    // 1 kip·ft and 1 kip/ft come back as their kN values.
    EXPECT_NEAR(units::from_display(1.0, "moment"), 1.35581794833140, 1e-13);
    EXPECT_NEAR(units::from_display(1.0, "intensity"), 14.5939029372064, 1e-12);
    // 1 ksi = 6.894757293 MPa = 6894.757293 kPa.
    EXPECT_NEAR(units::from_display(1.0, "stress"), 6894.75729316836, 1e-9);
}

TEST_F(Units, ExplicitSystemWinsAndEmptyMeansActive) {
    EXPECT_EQ(units::quantity("length", "US").text, "ft");
    EXPECT_EQ(units::quantity("length", "").text, "m");
    EXPECT_EQ(units::to_display(1.0, "length", "US"), 3.280839895013123);
    units::set_system("US");
    EXPECT_EQ(units::to_display(0.0123, "deflection", "SI"), 12.3);
    EXPECT_EQ(units::quantity("length", "").text, "ft");
}

TEST_F(Units, UnknownSystemIsRefusedAndActiveKept) {
    units::set_system("US");
    for (const char* bad : {"EN", "si", "", "US "}) {
        try {
            units::set_system(bad);
            FAIL() << "set_system accepted '" << bad << "'";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown unit system '") + bad + "'");
        }
        EXPECT_EQ(units::system(), "US");
    }
}

TEST_F(Units, UnknownKindOrSystemIsKeyNotFound) {
    EXPECT_THROW((void)units::quantity("area"), core::KeyError);
    EXPECT_THROW((void)units::to_display(1.0, "area", "SI"), core::KeyError);
    EXPECT_THROW((void)units::from_display(1.0, "Force"), core::KeyError);
    try {
        (void)units::quantity("force", "EN");
        FAIL();
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "EN");
    }
}

TEST_F(Units, RoundTripEveryKindAndSystem) {
    for (auto sys : units::SYSTEMS) {
        for (auto kind : units::KINDS) {
            for (double x : {0.0, 1.0, -3.7, 123456.789, 1e-9}) {
                const double back =
                    units::from_display(units::to_display(x, kind, sys), kind, sys);
                EXPECT_NEAR(back, x, std::abs(x) * 1e-15) << sys << " " << kind << " " << x;
            }
        }
    }
}

TEST_F(Units, InputConversions) {
    EXPECT_EQ(units::E_kPa_from_MPa(1.0), 1000.0);
    EXPECT_EQ(units::E_kPa_from_MPa(200000.0), 2.0e8);
    EXPECT_EQ(units::area_m2_from_mm2(1.0), 1e-06);
    EXPECT_EQ(units::inertia_m4_from_mm4(1.0), 1e-12);
    EXPECT_EQ(units::area_m2_from_mm2(5000.0), 5000.0 * 1e-06);
}

TEST_F(Units, ActiveSystemReadFromOtherThreads) {
    // Readers on worker threads see one of the two names, never anything else.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const double f = units::quantity("length").factor;
                if (f != 1.0 && f != 1.0 / 0.3048) ++bad;
            }
        });
    }
    for (int k = 0; k < 2000; ++k) units::set_system(k % 2 ? "SI" : "US");
    stop = true;
    for (auto& th : readers) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
