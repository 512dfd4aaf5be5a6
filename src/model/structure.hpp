// The canonical model of one plane structure, as every analysis reads it.
//
// Axes, units and signs (every record below and the container):
//   * engineering axes: +X to the right, +Y upward; moments and rotations are
//     positive counter-clockwise;
//   * forces kN, lengths and coordinates m, moments kN·m, distributed loads
//     kN/m, elastic modulus kPa, areas m², second moments m⁴; the direction
//     of a support (`angle_deg`) is in degrees;
//   * a position along a member is its distance in m from the member's end i.
//
// Records are immutable values: every field is set at construction and read
// through an accessor of the same name.  A changed record is a new record:
// `copy.with([](auto& f) { f.field = value; })` edits a copy of the fields.
// Construction checks nothing (unknown codes, missing ids, zero properties
// are all stored as given); the classifier judges validity later.
//
// Every record has value equality over all its fields in declaration order,
// a consistent hash (`hash()` and std::hash), and a deterministic text form
// (`to_string()`) naming the record kind and each field in declaration order.
// Records of different kinds are never equal (they are different types).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace model::structure {

// ---------------------------------------------------------------------------
// Text codes

// Support kind: "fixed", "pin", "roller", "link", "cable".  Case-sensitive
// plain text; other codes are stored unchanged and act as a one-component
// support.
using SupportKind = std::string;
// Structure type: "beam", "frame", "truss", "unknown".
using StructureType = std::string;

namespace support_kind {
inline constexpr std::string_view FIXED = "fixed";
inline constexpr std::string_view PIN = "pin";
inline constexpr std::string_view ROLLER = "roller";
inline constexpr std::string_view LINK = "link";
inline constexpr std::string_view CABLE = "cable";
}  // namespace support_kind

namespace structure_type {
inline constexpr std::string_view BEAM = "beam";
inline constexpr std::string_view FRAME = "frame";
inline constexpr std::string_view TRUSS = "truss";
inline constexpr std::string_view UNKNOWN = "unknown";
}  // namespace structure_type

// Reaction component names.
namespace component {
inline constexpr std::string_view RX = "Rx";  // force along +X (kN)
inline constexpr std::string_view RY = "Ry";  // force along +Y (kN)
inline constexpr std::string_view MZ = "Mz";  // moment, CCW positive (kN·m)
// The one force of a roller, link or cable support, along angle_deg (kN).
inline constexpr std::string_view RN = "Rn";
}  // namespace component

// Number of reaction components a support of this kind provides before any
// release: 3 for "fixed", 2 for "pin", 1 for any other text.
int reaction_components(std::string_view kind);

// The one reading of a support's type name (the drawing's "Fixed",
// "Hinge", "Roller", "Link", "Cable"; a project file's row; a model's own
// kind), shared by the model, the canvas glyphs, the sidebar and the model
// check.  `support_kind_named`: the kind of a known name, blanks around it
// and letter case aside ("Hinge" and "pin" are a pin), none for any other
// text ("Pinned", "Magnet").  `support_kind_of`: the model's reading of any
// name, the first of "fixed", "hinge", "pin", "roller", "link", "cable"
// found inside the trimmed, lower-cased text, "roller" when none; for a known
// name it gives what `support_kind_named` gives.  The project reader refuses
// a name `support_kind_named` does not know, so a drawing read from a file
// holds known names only.
std::optional<SupportKind> support_kind_named(std::string_view name);
SupportKind support_kind_of(std::string_view name);
// The drawing's names of the kinds, for messages: "Fixed, Hinge, Roller,
// Link or Cable".
inline constexpr std::string_view SUPPORT_NAMES_TEXT = "Fixed, Hinge, Roller, Link or Cable";

// ---------------------------------------------------------------------------
// Node: a joint.

class Node {
public:
    struct Fields {
        int id = 0;
        double x = 0.0;  // m
        double y = 0.0;  // m, upward positive
        bool operator==(const Fields&) const = default;
    };

    Node(int id, double x, double y) : f_{id, x, y} {}
    explicit Node(const Fields& f) : f_(f) {}

    int id() const noexcept { return f_.id; }
    double x() const noexcept { return f_.x; }
    double y() const noexcept { return f_.y; }

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    Node with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return Node(f);
    }

    bool operator==(const Node&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// Member: a straight member between two joints.

class Member {
public:
    struct Fields {
        int id = 0;
        int i = 0;                    // node id of end i (start of the local axis)
        int j = 0;                    // node id of end j
        std::string role = "auto";    // "auto" or "truss" (axial-only bar)
        bool release_i = false;       // moment release (hinge) at end i
        bool release_j = false;       // moment release (hinge) at end j
        std::optional<double> E{};    // kPa; absent without a material
        std::optional<double> A{};    // m²; absent without a section
        std::optional<double> I{};    // m⁴; absent without a section
        std::string section_name{};   // for display
        std::string material_name{};  // for display
        bool operator==(const Fields&) const = default;
    };

    Member(int id, int i, int j, std::string role = "auto", bool release_i = false,
           bool release_j = false, std::optional<double> E = std::nullopt,
           std::optional<double> A = std::nullopt, std::optional<double> I = std::nullopt,
           std::string section_name = {}, std::string material_name = {});
    explicit Member(Fields f) : f_(std::move(f)) {}

    int id() const noexcept { return f_.id; }
    int i() const noexcept { return f_.i; }
    int j() const noexcept { return f_.j; }
    const std::string& role() const noexcept { return f_.role; }
    bool release_i() const noexcept { return f_.release_i; }
    bool release_j() const noexcept { return f_.release_j; }
    const std::optional<double>& E() const noexcept { return f_.E; }
    const std::optional<double>& A() const noexcept { return f_.A; }
    const std::optional<double>& I() const noexcept { return f_.I; }
    const std::string& section_name() const noexcept { return f_.section_name; }
    const std::string& material_name() const noexcept { return f_.material_name; }

    // True exactly when E and I are both present and both greater than zero
    // (absent, zero, negative or NaN gives false).
    bool has_EI() const noexcept;
    // The same test on E and A.
    bool has_EA() const noexcept;
    // Whether the member is an axial-only bar (the role "truss").
    bool axial_only() const noexcept { return f_.role == "truss"; }
    // Whether the member has the stiffnesses its analysis reads: E and A
    // for a member of a truss (`truss`) or an axial-only bar in a frame,
    // which bends not at all; E and I for any other member.
    bool has_properties(bool truss) const noexcept { return truss || axial_only() ? has_EA() : has_EI(); }

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    Member with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return Member(std::move(f));
    }

    bool operator==(const Member&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// Support: a support at a joint.

class Support {
public:
    struct Fields {
        int node = 0;
        SupportKind kind{};
        // Direction of Rn of a one-component support, degrees CCW from +X.
        double angle_deg = 90.0;
        // Reaction component names taken away from this support.
        std::set<std::string> released{};
        bool operator==(const Fields&) const = default;
    };

    Support(int node, SupportKind kind, double angle_deg = 90.0,
            std::set<std::string> released = {});
    explicit Support(Fields f) : f_(std::move(f)) {}

    int node() const noexcept { return f_.node; }
    const SupportKind& kind() const noexcept { return f_.kind; }
    double angle_deg() const noexcept { return f_.angle_deg; }
    const std::set<std::string>& released() const noexcept { return f_.released; }

    // The reaction components this support provides, in the order
    // Rx, Ry, Mz ("fixed") / Rx, Ry ("pin") / Rn (any other kind), without
    // the names in `released`.
    std::vector<std::string> components() const;

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    Support with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return Support(std::move(f));
    }

    bool operator==(const Support&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// NodalLoad: a load at a joint, in global axes.

class NodalLoad {
public:
    struct Fields {
        int id = 0;
        int node = 0;
        double fx = 0.0;      // kN along +X
        double fy = 0.0;      // kN along +Y (downward is negative)
        double mz = 0.0;      // kN·m, CCW positive
        std::string label{};  // short display name
        std::string case_{};  // load category code; empty when none
        bool operator==(const Fields&) const = default;
    };

    NodalLoad(int id, int node, double fx = 0.0, double fy = 0.0, double mz = 0.0,
              std::string label = {}, std::string case_ = {});
    explicit NodalLoad(Fields f) : f_(std::move(f)) {}

    int id() const noexcept { return f_.id; }
    int node() const noexcept { return f_.node; }
    double fx() const noexcept { return f_.fx; }
    double fy() const noexcept { return f_.fy; }
    double mz() const noexcept { return f_.mz; }
    const std::string& label() const noexcept { return f_.label; }
    // The load's category code (the field "case").
    const std::string& case_() const noexcept { return f_.case_; }

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    NodalLoad with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return NodalLoad(std::move(f));
    }

    bool operator==(const NodalLoad&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// MemberLoad: a load on a member; positions in m from the member's end i.
//
//   "point"     force p·(dx, dy) at a
//   "moment"    couple p (kN·m, CCW positive) at a
//   "linear"    w(x) = w1 + (w2 − w1)(x − a)/(b − a) on [a, b], along (dx, dy)
//   "parabolic" w(x) = 4·w1·(x − a)(b − x)/(b − a)² on [a, b], along (dx, dy)
// The direction (dx, dy) is used exactly as stored, never normalised.

class MemberLoad {
public:
    struct Fields {
        int id = 0;
        int member = 0;
        std::string kind{};         // "point", "moment", "linear", "parabolic"
        double a = 0.0;             // m from end i
        std::optional<double> b{};  // end of a distributed load; absent for point/moment
        double dx = 0.0;            // global direction, X component
        double dy = -1.0;           // global direction, Y component (default: down)
        double p = 0.0;             // kN or kN·m
        double w1 = 0.0;            // kN/m at a (linear) or peak (parabolic)
        double w2 = 0.0;            // kN/m at b (linear)
        std::string label{};
        std::string case_{};        // load category code (the field "case")
        bool operator==(const Fields&) const = default;
    };

    MemberLoad(int id, int member, std::string kind, double a,
               std::optional<double> b = std::nullopt, double dx = 0.0, double dy = -1.0,
               double p = 0.0, double w1 = 0.0, double w2 = 0.0, std::string label = {},
               std::string case_ = {});
    explicit MemberLoad(Fields f) : f_(std::move(f)) {}

    int id() const noexcept { return f_.id; }
    int member() const noexcept { return f_.member; }
    const std::string& kind() const noexcept { return f_.kind; }
    double a() const noexcept { return f_.a; }
    const std::optional<double>& b() const noexcept { return f_.b; }
    double dx() const noexcept { return f_.dx; }
    double dy() const noexcept { return f_.dy; }
    double p() const noexcept { return f_.p; }
    double w1() const noexcept { return f_.w1; }
    double w2() const noexcept { return f_.w2; }
    const std::string& label() const noexcept { return f_.label; }
    const std::string& case_() const noexcept { return f_.case_; }

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    MemberLoad with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return MemberLoad(std::move(f));
    }

    bool operator==(const MemberLoad&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// CableSpec: a cable hung through a chain of joints, left to right.

class CableSpec {
public:
    struct Fields {
        // "parabolic" (w per horizontal m) or "catenary" (w per m of cable)
        std::string kind{};
        std::vector<int> nodes{};  // joints from the left support to the right support
        double sag = 0.0;          // m below the chord at the sag point
        double sag_x = 0.0;        // horizontal distance of the sag point from the left support (m)
        double w = 0.0;            // kN/m
        bool operator==(const Fields&) const = default;
    };

    CableSpec(std::string kind, std::vector<int> nodes, double sag, double sag_x,
              double w = 0.0);
    explicit CableSpec(Fields f) : f_(std::move(f)) {}

    const std::string& kind() const noexcept { return f_.kind; }
    const std::vector<int>& nodes() const noexcept { return f_.nodes; }
    double sag() const noexcept { return f_.sag; }
    double sag_x() const noexcept { return f_.sag_x; }
    double w() const noexcept { return f_.w; }

    const Fields& fields() const noexcept { return f_; }
    template <class Edit>
    CableSpec with(Edit&& edit) const {
        Fields f = f_;
        std::forward<Edit>(edit)(f);
        return CableSpec(std::move(f));
    }

    bool operator==(const CableSpec&) const = default;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
};

// ---------------------------------------------------------------------------
// StructuralModel: the immutable model of one analysis.

// Length and direction cosines of a member, end i to end j.
struct Geometry {
    double L = 0.0;  // m
    double c = 1.0;  // cos
    double s = 0.0;  // sin
    bool operator==(const Geometry&) const = default;
};

class StructuralModel;
using ModelPtr = std::shared_ptr<const StructuralModel>;

inline const std::string DEFAULT_LOAD_CASE_NAME = "Current basic load case";

// Fields to change in `StructuralModel::replace`; an empty optional keeps
// the field.  `declared_type` and `cable` take an optional of an optional so
// that they can be set to absent.
struct ModelChanges {
    std::optional<std::vector<Node>> nodes{};
    std::optional<std::vector<Member>> members{};
    std::optional<std::vector<Support>> supports{};
    std::optional<std::vector<NodalLoad>> nodal_loads{};
    std::optional<std::vector<MemberLoad>> member_loads{};
    std::optional<std::optional<StructureType>> declared_type{};
    std::optional<std::string> load_case_name{};
    std::optional<std::string> title{};
    std::optional<std::optional<CableSpec>> cable{};
    std::optional<std::vector<std::string>> input_issues{};
    std::optional<std::vector<std::string>> input_warnings{};
};

class StructuralModel {
public:
    struct Fields {
        std::vector<Node> nodes{};
        std::vector<Member> members{};
        std::vector<Support> supports{};
        std::vector<NodalLoad> nodal_loads{};
        std::vector<MemberLoad> member_loads{};
        std::optional<StructureType> declared_type{};         // absent: detect it
        std::string load_case_name = DEFAULT_LOAD_CASE_NAME;
        std::string title{};
        std::optional<CableSpec> cable{};
        // Problems from the drawing conversion that block the analysis.
        std::vector<std::string> input_issues{};
        // Remarks from the drawing conversion that do not block it.
        std::vector<std::string> input_warnings{};
    };

    StructuralModel(std::vector<Node> nodes, std::vector<Member> members,
                    std::vector<Support> supports, std::vector<NodalLoad> nodal_loads = {},
                    std::vector<MemberLoad> member_loads = {},
                    std::optional<StructureType> declared_type = std::nullopt,
                    std::string load_case_name = DEFAULT_LOAD_CASE_NAME, std::string title = {},
                    std::optional<CableSpec> cable = std::nullopt,
                    std::vector<std::string> input_issues = {},
                    std::vector<std::string> input_warnings = {});
    explicit StructuralModel(Fields f);

    const std::vector<Node>& nodes() const noexcept { return f_.nodes; }
    const std::vector<Member>& members() const noexcept { return f_.members; }
    const std::vector<Support>& supports() const noexcept { return f_.supports; }
    const std::vector<NodalLoad>& nodal_loads() const noexcept { return f_.nodal_loads; }
    const std::vector<MemberLoad>& member_loads() const noexcept { return f_.member_loads; }
    const std::optional<StructureType>& declared_type() const noexcept { return f_.declared_type; }
    const std::string& load_case_name() const noexcept { return f_.load_case_name; }
    const std::string& title() const noexcept { return f_.title; }
    const std::optional<CableSpec>& cable() const noexcept { return f_.cable; }
    const std::vector<std::string>& input_issues() const noexcept { return f_.input_issues; }
    const std::vector<std::string>& input_warnings() const noexcept { return f_.input_warnings; }
    const Fields& fields() const noexcept { return f_; }

    // The node with this id; with repeated ids, the last one in model order.
    // Throws core::KeyError carrying the id when there is none.
    const Node& node(int node_id) const;
    // The first member in model order with this id; core::KeyError otherwise.
    const Member& member(int member_id) const;
    // The first support at this joint, or absent.
    std::optional<Support> support_at(int node_id) const;
    bool has_node(int node_id) const;
    // (L, c, s) of a member from its end ids; (0, 1, 0) when an end joint is
    // missing or both ends coincide.
    Geometry geometry(const Member& member) const;
    std::vector<MemberLoad> loads_on(int member_id) const;
    std::vector<NodalLoad> nodal_loads_at(int node_id) const;
    // Members with end i or end j at the joint, each once, in model order.
    std::vector<Member> members_at(int node_id) const;
    // Ids of the joints that at least one member end names, in node order
    // (a repeated node id is listed once per node carrying it); found once,
    // when the model is made.
    const std::vector<int>& used_node_ids() const noexcept { return used_ids_; }

    // A new model with the named fields changed; the conversion's issues and
    // warnings travel unless changed.  The node map is rebuilt.
    ModelPtr replace(const ModelChanges& changes) const;

    // Equality, hash and text form cover fields nodes … cable only; the
    // issue and warning lists take no part.
    bool operator==(const StructuralModel& other) const;
    std::size_t hash() const noexcept;
    std::string to_string() const;

private:
    Fields f_;
    std::unordered_map<int, std::size_t> node_index_;  // id -> index in nodes (last wins)
    std::vector<int> used_ids_;                        // used_node_ids()
    // Lookup tables, built only for models with more than kIndexAbove
    // members and loads (a small model is searched faster than indexed).
    static constexpr std::size_t kIndexAbove = 64;
    bool indexed_ = false;
    // id -> index in members (first wins, as `member` finds it), and member
    // id -> indices of its loads in member_loads, in order: lookups in
    // constant time for large models.
    std::unordered_map<int, std::size_t> member_index_;
    std::unordered_map<int, std::vector<std::size_t>> loads_index_;
    // joint id -> indices in members of the members using it (once each, in
    // order), indices in nodal_loads and in supports of its loads and supports.
    std::unordered_map<int, std::vector<std::size_t>> members_at_index_;
    std::unordered_map<int, std::vector<std::size_t>> nodal_loads_index_;
    std::unordered_map<int, std::size_t> support_index_;  // first support at the joint
};

// Shares a newly built model.
template <class... Args>
ModelPtr make_model(Args&&... args) {
    return std::make_shared<const StructuralModel>(std::forward<Args>(args)...);
}

// Free text forms (same as the members).
inline std::string to_string(const Node& r) { return r.to_string(); }
inline std::string to_string(const Member& r) { return r.to_string(); }
inline std::string to_string(const Support& r) { return r.to_string(); }
inline std::string to_string(const NodalLoad& r) { return r.to_string(); }
inline std::string to_string(const MemberLoad& r) { return r.to_string(); }
inline std::string to_string(const CableSpec& r) { return r.to_string(); }
inline std::string to_string(const StructuralModel& r) { return r.to_string(); }

}  // namespace model::structure

#define QV_MODEL_STD_HASH(T)                                              \
    template <>                                                           \
    struct std::hash<model::structure::T> {                               \
        std::size_t operator()(const model::structure::T& r) const noexcept { \
            return r.hash();                                              \
        }                                                                 \
    };
QV_MODEL_STD_HASH(Node)
QV_MODEL_STD_HASH(Member)
QV_MODEL_STD_HASH(Support)
QV_MODEL_STD_HASH(NodalLoad)
QV_MODEL_STD_HASH(MemberLoad)
QV_MODEL_STD_HASH(CableSpec)
QV_MODEL_STD_HASH(StructuralModel)
#undef QV_MODEL_STD_HASH
