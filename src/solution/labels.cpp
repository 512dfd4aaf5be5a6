#include "solution/labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace solution::labels {
namespace {

namespace ms = model::structure;

// Subscript digits ₁…₉; ₁ is never written (the first member between two
// joints carries no subscript).
constexpr std::array<std::string_view, 9> kSubscripts = {
    "\u2081", "\u2082", "\u2083", "\u2084", "\u2085",
    "\u2086", "\u2087", "\u2088", "\u2089"};

// Order of two end texts: shorter first, then by character code.
bool end_text_before(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Three-way comparison of coordinates that keeps the sort well defined for
// a joint with a NaN coordinate (the labels are made before the model is
// checked): NaN goes after every number and ties with another NaN.
int compare(double a, double b) {
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

void remove_all(std::string& s, std::string_view what) {
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) {
        s.erase(pos, what.size());
    }
}

}  // namespace

std::string letters(std::int64_t index) {
    if (index < 0) {
        throw core::ValueError("Letter position must not be negative: " +
                               core::num::integer(index));
    }
    // index + 1 cannot overflow once the top value is handled as unsigned.
    std::uint64_t n = static_cast<std::uint64_t>(index) + 1;
    std::string out;
    while (n != 0) {
        const std::uint64_t r = (n - 1) % 26;
        n = (n - 1) / 26;
        out.insert(out.begin(), static_cast<char>('A' + r));
    }
    return out;
}

std::string Labels::n(int node_id) const {
    if (auto it = node.find(node_id); it != node.end()) return it->second;
    std::string fallback = "J";
    fallback += core::num::integer(node_id);
    return fallback;
}

std::string Labels::m(int member_id) const {
    if (auto it = member.find(member_id); it != member.end()) return it->second;
    std::string fallback = "M";
    fallback += core::num::integer(member_id);
    return fallback;
}

std::string Labels::reaction(int node_id, std::string_view component, double angle_deg) const {
    const std::string letter = n(node_id);
    if (component == "Mz") return "M_{" + letter + "}";
    if (component == "Rx") return letter + "_x";
    if (component == "Ry") return letter + "_y";
    if (std::isnan(angle_deg)) throw core::ValueError("cannot convert float NaN to integer");
    if (std::isinf(angle_deg)) {
        throw core::OverflowError("cannot convert float infinity to integer");
    }
    // Whole degrees (ties to even), reduced to 0…179.
    const double a = core::num::floor_mod(core::num::round_half_even(angle_deg), 180.0);
    if (a == 90.0) return letter + "_y";
    if (a == 0.0) return letter + "_x";
    return letter + "_n";
}

std::string Labels::reaction_text(int node_id, std::string_view component,
                                  double angle_deg) const {
    std::string s = reaction(node_id, component, angle_deg);
    remove_all(s, "_{");
    remove_all(s, "}");
    remove_all(s, "_");
    return s;
}

std::string pair_name(std::string_view a, std::string_view b) {
    std::string out(a);
    if (a.size() > 1 || b.size() > 1) out += "\u2013";
    out += b;
    return out;
}

Labels make_labels(const ms::StructuralModel& model) {
    Labels labels;

    // The used joints in model order, supported ones first.
    std::unordered_set<int> supported_ids;
    for (const ms::Support& s : model.supports()) supported_ids.insert(s.node());

    struct Keyed {
        double x;
        double y;
        int id;
    };
    std::vector<Keyed> supported;
    std::vector<Keyed> others;
    for (int id : model.used_node_ids()) {
        const ms::Node& node = model.node(id);
        Keyed k{core::num::round_to(node.x(), 9), core::num::round_to(node.y(), 9), node.id()};
        (supported_ids.contains(id) ? supported : others).push_back(k);
    }
    const auto by_position = [](const Keyed& a, const Keyed& b) {
        if (const int c = compare(a.x, b.x); c != 0) return c < 0;
        return compare(a.y, b.y) < 0;
    };
    std::stable_sort(supported.begin(), supported.end(), by_position);
    std::stable_sort(others.begin(), others.end(), by_position);

    labels.node.reserve(supported.size() + others.size());
    labels.member.reserve(model.members().size());
    std::int64_t position = 0;
    for (const auto* group : {&supported, &others}) {
        for (const Keyed& k : *group) labels.node.insert_or_assign(k.id, letters(position++));
    }

    // Members by their end letters; repeats of a pair take ₂…₉.
    std::unordered_map<std::string, int> counts;
    counts.reserve(model.members().size());
    for (const ms::Member& member : model.members()) {
        std::string a = labels.node.contains(member.i()) ? labels.node.at(member.i()) : "?";
        std::string b = labels.node.contains(member.j()) ? labels.node.at(member.j()) : "?";
        if (end_text_before(b, a)) std::swap(a, b);
        const std::string base = pair_name(a, b);
        std::string name = base;
        auto [it, fresh] = counts.try_emplace(base, 1);
        if (!fresh) {
            const int c = ++it->second;
            name += kSubscripts[static_cast<std::size_t>(std::min(c, 9) - 1)];
        }
        labels.member.insert_or_assign(member.id(), name);
    }
    return labels;
}

}  // namespace solution::labels
