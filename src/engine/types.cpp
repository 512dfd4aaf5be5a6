#include "engine/types.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace engine::types {

namespace {

constexpr std::array<std::pair<MethodState, std::string_view>, 4> STATE_NAMES{{
    {MethodState::RECOMMENDED, "RECOMMENDED"},
    {MethodState::AVAILABLE, "AVAILABLE"},
    {MethodState::NEEDS_DATA, "NEEDS_DATA"},
    {MethodState::NOT_APPLICABLE, "NOT_APPLICABLE"},
}};

void mix(std::size_t& seed, std::size_t h) noexcept {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hash_text(const std::string& s) noexcept { return std::hash<std::string>{}(s); }

template <class Seq>
std::size_t hash_texts(const Seq& seq) noexcept {
    std::size_t seed = seq.size();
    for (const auto& s : seq) mix(seed, hash_text(s));
    return seed;
}

}  // namespace

std::string_view to_string(MethodState state) noexcept {
    for (const auto& [s, name] : STATE_NAMES)
        if (s == state) return name;
    return "NOT_APPLICABLE";
}

std::optional<MethodState> method_state_from(std::string_view name) noexcept {
    for (const auto& [s, text] : STATE_NAMES)
        if (text == name) return s;
    return std::nullopt;
}

// ---------------------------------------------------------------------------

MethodOption::MethodOption(std::string code, std::string title, std::string category,
                           MethodState state, std::string reason, std::vector<std::string> needs,
                           int rank)
    : code_(std::move(code)),
      title_(std::move(title)),
      category_(std::move(category)),
      state_(state),
      reason_(std::move(reason)),
      needs_(std::move(needs)),
      rank_(rank) {}

std::size_t MethodOption::hash() const noexcept {
    std::size_t seed = 0x4d4f;
    mix(seed, hash_text(code_));
    mix(seed, hash_text(title_));
    mix(seed, hash_text(category_));
    mix(seed, static_cast<std::size_t>(state_));
    mix(seed, hash_text(reason_));
    mix(seed, hash_texts(needs_));
    mix(seed, std::hash<int>{}(rank_));
    return seed;
}

// ---------------------------------------------------------------------------

Determinacy::Determinacy(int r, int m, int j, int h, int degree, int external, int internal,
                         std::string formula)
    : r_(r),
      m_(m),
      j_(j),
      h_(h),
      degree_(degree),
      external_(external),
      internal_(internal),
      formula_(std::move(formula)) {}

std::size_t Determinacy::hash() const noexcept {
    std::size_t seed = 0x4445;
    for (int v : {r_, m_, j_, h_, degree_, external_, internal_}) mix(seed, std::hash<int>{}(v));
    mix(seed, hash_text(formula_));
    return seed;
}

// ---------------------------------------------------------------------------

Classification::Classification(std::string structure_type, std::string configuration,
                               std::string stability, std::vector<std::string> stability_reasons,
                               Determinacy determinacy, std::set<std::string> characteristics,
                               int spans, std::vector<MethodOption> methods,
                               std::vector<std::string> issues,
                               std::vector<std::string> warnings, bool can_analyze,
                               bool assumes_constant_EI)
    : structure_type_(std::move(structure_type)),
      configuration_(std::move(configuration)),
      stability_(std::move(stability)),
      stability_reasons_(std::move(stability_reasons)),
      determinacy_(std::move(determinacy)),
      characteristics_(std::move(characteristics)),
      spans_(spans),
      methods_(std::move(methods)),
      issues_(std::move(issues)),
      warnings_(std::move(warnings)),
      can_analyze_(can_analyze),
      assumes_constant_EI_(assumes_constant_EI) {}

std::vector<MethodOption> Classification::options(std::string_view category) const {
    std::vector<MethodOption> out;
    for (const auto& m : methods_)
        if (m.category() == category) out.push_back(m);
    std::stable_sort(out.begin(), out.end(), [](const MethodOption& a, const MethodOption& b) {
        return a.rank() < b.rank();
    });
    return out;
}

std::optional<MethodOption> Classification::find(std::string_view code) const {
    for (const auto& m : methods_)
        if (m.code() == code) return m;
    return std::nullopt;
}

std::optional<MethodOption> Classification::recommended(std::string_view category) const {
    for (auto& m : options(category))
        if (m.selectable()) return std::move(m);
    return std::nullopt;
}

std::size_t Classification::hash() const noexcept {
    std::size_t seed = 0x434c;
    mix(seed, hash_text(structure_type_));
    mix(seed, hash_text(configuration_));
    mix(seed, hash_text(stability_));
    mix(seed, hash_texts(stability_reasons_));
    mix(seed, determinacy_.hash());
    mix(seed, hash_texts(characteristics_));
    mix(seed, std::hash<int>{}(spans_));
    std::size_t ms = methods_.size();
    for (const auto& m : methods_) mix(ms, m.hash());
    mix(seed, ms);
    mix(seed, hash_texts(issues_));
    mix(seed, hash_texts(warnings_));
    mix(seed, can_analyze_ ? 0x51ed : 0x2a3b);
    mix(seed, assumes_constant_EI_ ? 0x51ed : 0x2a3b);
    return seed;
}

}  // namespace engine::types
