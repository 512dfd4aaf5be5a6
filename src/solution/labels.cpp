#include "solution/labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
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
bool end_text_before(std::string_view a, std::string_view b) {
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

    // Members by their end letters; repeats of a pair take ₂…₉, counted in
    // model order (the members sorted by name, then by place, give each
    // repeat its count).
    const auto& members = model.members();
    std::vector<std::string> names;
    names.reserve(members.size());
    for (const ms::Member& member : members) {
        const auto a_at = labels.node.find(member.i());
        const auto b_at = labels.node.find(member.j());
        std::string_view a = a_at != labels.node.end() ? std::string_view(a_at->second) : std::string_view("?");
        std::string_view b = b_at != labels.node.end() ? std::string_view(b_at->second) : std::string_view("?");
        if (end_text_before(b, a)) std::swap(a, b);
        names.push_back(pair_name(a, b));
    }
    std::vector<std::size_t> by_name(members.size());
    for (std::size_t k = 0; k < by_name.size(); ++k) by_name[k] = k;
    std::sort(by_name.begin(), by_name.end(), [&names](std::size_t x, std::size_t y) {
        if (const int c = names[x].compare(names[y]); c != 0) return c < 0;
        return x < y;
    });
    std::vector<int> repeat(members.size(), 1);
    for (std::size_t k = 1; k < by_name.size(); ++k)
        if (names[by_name[k]] == names[by_name[k - 1]]) repeat[by_name[k]] = repeat[by_name[k - 1]] + 1;
    for (std::size_t k = 0; k < members.size(); ++k) {
        std::string& name = names[k];
        if (repeat[k] > 1) name += kSubscripts[static_cast<std::size_t>(std::min(repeat[k], 9) - 1)];
        labels.member.insert_or_assign(members[k].id(), std::move(name));
    }
    return labels;
}

}  // namespace solution::labels
