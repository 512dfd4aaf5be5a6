#include "units.hpp"

#include <atomic>

#include "core/errors.hpp"

namespace units {

namespace {

struct KindEntry {
    std::string_view kind;
    Quantity q;
};

using SystemTable = std::array<KindEntry, KINDS.size()>;

const SystemTable& si_table() {
    static const SystemTable t = {{
        {"force", {"\\mathrm{kN}", "kN", 1.0}},
        {"moment", {"\\mathrm{kN \\cdot m}", "kN\u00b7m", 1.0}},
        {"length", {"\\mathrm{m}", "m", 1.0}},
        {"intensity", {"\\mathrm{kN/m}", "kN/m", 1.0}},
        {"deflection", {"\\mathrm{mm}", "mm", 1000.0}},
        {"stress", {"\\mathrm{MPa}", "MPa", 0.001}},
        {"rotation", {"\\mathrm{rad}", "rad", 1.0}},
        {"rigidity", {"\\mathrm{kN \\cdot m^{2}}", "kN\u00b7m\u00b2", 1.0}},
        {"rigidity_length", {"\\mathrm{kN \\cdot m^{3}}", "kN\u00b7m\u00b3", 1.0}},
    }};
    return t;
}

const SystemTable& us_table() {
    static const SystemTable t = {{
        {"force", {"\\mathrm{kip}", "kip", 1.0 / KN_PER_KIP}},
        {"moment", {"\\mathrm{kip \\cdot ft}", "kip\u00b7ft", 1.0 / KNM_PER_KIPFT}},
        {"length", {"\\mathrm{ft}", "ft", 1.0 / M_PER_FT}},
        {"intensity", {"\\mathrm{kip/ft}", "kip/ft", 1.0 / KNPM_PER_KIPPFT}},
        {"deflection", {"\\mathrm{in}", "in", 1000.0 / MM_PER_IN}},
        {"stress", {"\\mathrm{ksi}", "ksi", 0.001 / MPA_PER_KSI}},
        {"rotation", {"\\mathrm{rad}", "rad", 1.0}},
        {"rigidity", {"\\mathrm{kip \\cdot ft^{2}}", "kip\u00b7ft\u00b2", 1.0 / KNM2_PER_KIPFT2}},
        {"rigidity_length", {"\\mathrm{kip \\cdot ft^{3}}", "kip\u00b7ft\u00b3", 1.0 / KNM3_PER_KIPFT3}},
    }};
    return t;
}

// Index into SYSTEMS of the active system.
std::atomic<int> g_active{0};

int system_index(std::string_view name) {
    for (std::size_t k = 0; k < SYSTEMS.size(); ++k) {
        if (SYSTEMS[k] == name) return static_cast<int>(k);
    }
    return -1;
}

const SystemTable& table_of(int index) { return index == 0 ? si_table() : us_table(); }

}  // namespace

void set_system(std::string_view system) {
    const int k = system_index(system);
    if (k < 0) {
        throw core::ValueError("Unknown unit system '" + std::string(system) + "'");
    }
    g_active.store(k, std::memory_order_release);
}

std::string system() {
    return std::string(SYSTEMS[static_cast<std::size_t>(g_active.load(std::memory_order_acquire))]);
}

const Quantity& quantity(std::string_view kind, std::string_view system_name) {
    int k;
    if (system_name.empty()) {
        k = g_active.load(std::memory_order_acquire);
    } else {
        k = system_index(system_name);
        if (k < 0) throw core::KeyError(std::string(system_name));
    }
    // Asked for thousands of times by a worked solution: the lengths and
    // first letters tell the kinds apart before their texts are compared.
    if (!kind.empty()) {
        for (const auto& e : table_of(k)) {
            if (e.kind.size() == kind.size() && e.kind[0] == kind[0] && e.kind == kind) return e.q;
        }
    }
    throw core::KeyError(std::string(kind));
}

double to_display(double value, std::string_view kind, std::string_view system_name) {
    return value * quantity(kind, system_name).factor;
}

double from_display(double value, std::string_view kind, std::string_view system_name) {
    return value / quantity(kind, system_name).factor;
}

double E_kPa_from_MPa(double value) { return value * 1000.0; }
double area_m2_from_mm2(double value) { return value * 1e-06; }
double inertia_m4_from_mm4(double value) { return value * 1e-12; }

}  // namespace units
