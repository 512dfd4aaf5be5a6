// The records in which the classification reports what it found about a
// structure: the state of a method offer, one offered analysis method, the
// degree of static indeterminacy with its parts, and the whole result.
//
// Every record is an immutable value: its fields are set by the constructor
// (in the order listed below, fields with a default may be left out) and read
// through accessors of the same name; there are no setters.  Two records are
// equal when all their fields are equal, and equal records hash alike
// (`hash()` and std::hash), so a record may serve as a key or set element.
// No record refers back to the model it describes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine::types {

// ---------------------------------------------------------------------------
// MethodState

enum class MethodState {
    RECOMMENDED,     // applies, and is the one recommended in its category
    AVAILABLE,       // applies and can be chosen
    NEEDS_DATA,      // applies, but waits for the data listed in `needs`
    NOT_APPLICABLE,  // does not apply; shown as not choosable
};

// The state's own name: "RECOMMENDED", "AVAILABLE", "NEEDS_DATA",
// "NOT_APPLICABLE".
std::string_view to_string(MethodState state) noexcept;
// The state with exactly that name (letter case included), or absent.
std::optional<MethodState> method_state_from(std::string_view name) noexcept;

// ---------------------------------------------------------------------------
// MethodOption: one analysis method offered for a structure.

class MethodOption {
public:
    MethodOption(std::string code, std::string title, std::string category, MethodState state,
                 std::string reason, std::vector<std::string> needs = {}, int rank = 99);

    // Method code, e.g. "method_of_joints", "unit_load".
    const std::string& code() const noexcept { return code_; }
    // Display title of the method.
    const std::string& title() const noexcept { return title_; }
    // "primary", "approximate" or "deflection".
    const std::string& category() const noexcept { return category_; }
    MethodState state() const noexcept { return state_; }
    // Why the method applies, in plain language.
    const std::string& reason() const noexcept { return reason_; }
    // The data still missing before the method can run; empty when none.
    const std::vector<std::string>& needs() const noexcept { return needs_; }
    // Place in the category's order of preference; lower comes first.
    int rank() const noexcept { return rank_; }

    // True when the state is RECOMMENDED or AVAILABLE.
    bool selectable() const noexcept {
        return state_ == MethodState::RECOMMENDED || state_ == MethodState::AVAILABLE;
    }

    bool operator==(const MethodOption&) const = default;
    std::size_t hash() const noexcept;

private:
    std::string code_;
    std::string title_;
    std::string category_;
    MethodState state_;
    std::string reason_;
    std::vector<std::string> needs_;
    int rank_;
};

// ---------------------------------------------------------------------------
// Determinacy: the degree of static indeterminacy and the counts behind it.

class Determinacy {
public:
    Determinacy(int r, int m, int j, int h, int degree, int external, int internal,
                std::string formula);

    int r() const noexcept { return r_; }                // reaction components
    int m() const noexcept { return m_; }                // members
    int j() const noexcept { return j_; }                // joints that members use
    int h() const noexcept { return h_; }                // released moment conditions
    int degree() const noexcept { return degree_; }      // < 0: too few restraints
    int external() const noexcept { return external_; }  // never negative
    int internal() const noexcept { return internal_; }
    // The counting formula with its numbers; empty when no count was made.
    const std::string& formula() const noexcept { return formula_; }

    bool operator==(const Determinacy&) const = default;
    std::size_t hash() const noexcept;

private:
    int r_;
    int m_;
    int j_;
    int h_;
    int degree_;
    int external_;
    int internal_;
    std::string formula_;
};

// ---------------------------------------------------------------------------
// Classification: the whole result of classifying one model.

class Classification {
public:
    Classification(std::string structure_type, std::string configuration, std::string stability,
                   std::vector<std::string> stability_reasons, Determinacy determinacy,
                   std::set<std::string> characteristics, int spans,
                   std::vector<MethodOption> methods, std::vector<std::string> issues,
                   std::vector<std::string> warnings, bool can_analyze,
                   bool assumes_constant_EI = false);

    // "beam", "frame", "truss", "cable", or "unknown" (model without members).
    const std::string& structure_type() const noexcept { return structure_type_; }
    // The configuration named for the user ("Simply Supported Beam", ...).
    const std::string& configuration() const noexcept { return configuration_; }
    // "Stable", "Unstable" or "Potential mechanism".
    const std::string& stability() const noexcept { return stability_; }
    const std::vector<std::string>& stability_reasons() const noexcept {
        return stability_reasons_;
    }
    const Determinacy& determinacy() const noexcept { return determinacy_; }
    // Characteristic tags, compared as exact texts.
    const std::set<std::string>& characteristics() const noexcept { return characteristics_; }
    int spans() const noexcept { return spans_; }
    // Every method offered, in the catalogue's order.
    const std::vector<MethodOption>& methods() const noexcept { return methods_; }
    // Problems that block the analysis.
    const std::vector<std::string>& issues() const noexcept { return issues_; }
    // Remarks that do not block it.
    const std::vector<std::string>& warnings() const noexcept { return warnings_; }
    bool can_analyze() const noexcept { return can_analyze_; }
    // The classical force methods take EI (EA for a truss) as equal for every
    // member because no member has it.
    bool assumes_constant_EI() const noexcept { return assumes_constant_EI_; }

    // determinacy().degree().
    int degree() const noexcept { return determinacy_.degree(); }

    // The offers of that category, sorted by ascending rank; offers of equal
    // rank keep their order in methods().  Empty for an unknown category.
    std::vector<MethodOption> options(std::string_view category) const;
    // The first offer in methods() with exactly this code, or absent.
    std::optional<MethodOption> find(std::string_view code) const;
    // The first selectable offer of options(category), or absent.  It need
    // not be in the state RECOMMENDED.
    std::optional<MethodOption> recommended(std::string_view category = "primary") const;

    bool operator==(const Classification&) const = default;
    std::size_t hash() const noexcept;

private:
    std::string structure_type_;
    std::string configuration_;
    std::string stability_;
    std::vector<std::string> stability_reasons_;
    Determinacy determinacy_;
    std::set<std::string> characteristics_;
    int spans_;
    std::vector<MethodOption> methods_;
    std::vector<std::string> issues_;
    std::vector<std::string> warnings_;
    bool can_analyze_;
    bool assumes_constant_EI_;
};

// A classification shared between its readers; never changed once built.
using ClassificationPtr = std::shared_ptr<const Classification>;

}  // namespace engine::types

template <>
struct std::hash<engine::types::MethodOption> {
    std::size_t operator()(const engine::types::MethodOption& r) const noexcept {
        return r.hash();
    }
};
template <>
struct std::hash<engine::types::Determinacy> {
    std::size_t operator()(const engine::types::Determinacy& r) const noexcept {
        return r.hash();
    }
};
template <>
struct std::hash<engine::types::Classification> {
    std::size_t operator()(const engine::types::Classification& r) const noexcept {
        return r.hash();
    }
};
