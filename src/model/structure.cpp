#include "model/structure.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "core/value.hpp"

namespace model::structure {

namespace {

// --- hashing ---------------------------------------------------------------

void mix(std::size_t& seed, std::size_t h) noexcept {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hash_of(double v) noexcept {
    if (v == 0.0) v = 0.0;               // -0.0 equals 0.0, so it hashes the same
    if (std::isnan(v)) return 0x7ff8;    // every NaN alike
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}
std::size_t hash_of(int v) noexcept { return std::hash<int>{}(v); }
std::size_t hash_of(bool v) noexcept { return v ? 0x51ed : 0x2a3b; }
std::size_t hash_of(const std::string& v) noexcept { return std::hash<std::string>{}(v); }
std::size_t hash_of(const std::optional<double>& v) noexcept {
    return v ? hash_of(*v) + 1 : 0x6e6f6e65;
}
std::size_t hash_of(const std::optional<std::string>& v) noexcept {
    return v ? hash_of(*v) + 1 : 0x6e6f6e65;
}
template <class T>
std::size_t hash_seq(const T& seq) noexcept {
    std::size_t seed = seq.size();
    for (const auto& e : seq) {
        if constexpr (requires { e.hash(); }) {
            mix(seed, e.hash());
        } else {
            mix(seed, hash_of(e));
        }
    }
    return seed;
}

template <class... Ts>
std::size_t hash_all(std::size_t kind_tag, const Ts&... vs) noexcept {
    std::size_t seed = kind_tag;
    (mix(seed, hash_of(vs)), ...);
    return seed;
}

// --- text form -------------------------------------------------------------

// Texts print as Python would quote them.
std::string quote(const std::string& s) { return core::repr_text(s); }

std::string text_of(double v) { return core::num::shortest(v); }
std::string text_of(int v) { return core::num::integer(v); }
std::string text_of(bool v) { return v ? "True" : "False"; }
std::string text_of(const std::string& v) { return quote(v); }
std::string text_of(const std::optional<double>& v) { return v ? text_of(*v) : "None"; }
std::string text_of(const std::optional<std::string>& v) { return v ? quote(*v) : "None"; }

std::string text_of(const std::set<std::string>& v) {
    if (v.empty()) return "frozenset()";
    std::string out = "frozenset({";
    bool first = true;
    for (const auto& s : v) {
        if (!first) out += ", ";
        first = false;
        out += quote(s);
    }
    return out + "})";
}

// Sequences print as tuples: "()", "(a,)", "(a, b)".
template <class T>
std::string text_seq(const std::vector<T>& v) {
    std::string out = "(";
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (k) out += ", ";
        if constexpr (requires { v[k].to_string(); }) {
            out += v[k].to_string();
        } else {
            out += text_of(v[k]);
        }
    }
    if (v.size() == 1) out += ",";
    return out + ")";
}

// "Kind(name=value, ...)".
class TextForm {
public:
    explicit TextForm(const char* kind) : out_(kind) { out_ += '('; }
    template <class V>
    TextForm& field(const char* name, const V& v) {
        add(name, text_of(v));
        return *this;
    }
    TextForm& raw(const char* name, const std::string& text) {
        add(name, text);
        return *this;
    }
    std::string done() { return out_ + ")"; }

private:
    void add(const char* name, const std::string& text) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += name;
        out_ += '=';
        out_ += text;
    }
    std::string out_;
    bool first_ = true;
};

bool positive(const std::optional<double>& v) noexcept { return v.has_value() && *v > 0.0; }

// Distinct seeds per record kind, so equal fields of different kinds do not
// hash alike by construction.
enum : std::size_t {
    kNode = 0x4e6f6465,
    kMember = 0x4d656d62,
    kSupport = 0x53757070,
    kNodalLoad = 0x4e6f4c64,
    kMemberLoad = 0x4d654c64,
    kCable = 0x4361626c,
    kModel = 0x4d6f646c,
};

}  // namespace

// ---------------------------------------------------------------------------

int reaction_components(std::string_view kind) {
    if (kind == support_kind::FIXED) return 3;
    if (kind == support_kind::PIN) return 2;
    return 1;
}

namespace {

struct SupportName {
    std::string_view key;
    std::string_view kind;
};
constexpr SupportName SUPPORT_NAMES[] = {
    {"fixed", support_kind::FIXED}, {"hinge", support_kind::PIN}, {"pin", support_kind::PIN},
    {"roller", support_kind::ROLLER}, {"link", support_kind::LINK}, {"cable", support_kind::CABLE},
};

std::string trimmed_lower(std::string_view raw) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!raw.empty() && blank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
    return core::text::lower(raw);
}

}  // namespace

std::optional<SupportKind> support_kind_named(std::string_view name) {
    const std::string text = trimmed_lower(name);
    for (const SupportName& row : SUPPORT_NAMES) {
        if (text == row.key) return SupportKind(row.kind);
    }
    return std::nullopt;
}

SupportKind support_kind_of(std::string_view name) {
    const std::string text = trimmed_lower(name);
    for (const SupportName& row : SUPPORT_NAMES) {
        if (text.find(row.key) != std::string::npos) return SupportKind(row.kind);
    }
    return SupportKind(support_kind::ROLLER);
}

// Node ----------------------------------------------------------------------

std::size_t Node::hash() const noexcept { return hash_all(kNode, f_.id, f_.x, f_.y); }

std::string Node::to_string() const {
    return TextForm("Node").field("id", f_.id).field("x", f_.x).field("y", f_.y).done();
}

// Member --------------------------------------------------------------------

Member::Member(int id, int i, int j, std::string role, bool release_i, bool release_j,
               std::optional<double> E, std::optional<double> A, std::optional<double> I,
               std::string section_name, std::string material_name)
    : f_{id, i, j, std::move(role), release_i, release_j, E, A, I, std::move(section_name),
         std::move(material_name)} {}

bool Member::has_EI() const noexcept { return positive(f_.E) && positive(f_.I); }
bool Member::has_EA() const noexcept { return positive(f_.E) && positive(f_.A); }

std::size_t Member::hash() const noexcept {
    return hash_all(kMember, f_.id, f_.i, f_.j, f_.role, f_.release_i, f_.release_j, f_.E,
                    f_.A, f_.I, f_.section_name, f_.material_name);
}

std::string Member::to_string() const {
    return TextForm("Member")
        .field("id", f_.id)
        .field("i", f_.i)
        .field("j", f_.j)
        .field("role", f_.role)
        .field("release_i", f_.release_i)
        .field("release_j", f_.release_j)
        .field("E", f_.E)
        .field("A", f_.A)
        .field("I", f_.I)
        .field("section_name", f_.section_name)
        .field("material_name", f_.material_name)
        .done();
}

// Support -------------------------------------------------------------------

Support::Support(int node, SupportKind kind, double angle_deg, std::set<std::string> released)
    : f_{node, std::move(kind), angle_deg, std::move(released)} {}

std::vector<std::string> Support::components() const {
    std::array<std::string_view, 3> base{};
    std::size_t count = 0;
    if (f_.kind == support_kind::FIXED) {
        base = {component::RX, component::RY, component::MZ};
        count = 3;
    } else if (f_.kind == support_kind::PIN) {
        base = {component::RX, component::RY};
        count = 2;
    } else {
        base = {component::RN};
        count = 1;
    }
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string s(base[k]);
        if (!f_.released.contains(s)) out.push_back(std::move(s));
    }
    return out;
}

std::size_t Support::hash() const noexcept {
    std::size_t h = hash_all(kSupport, f_.node, f_.kind, f_.angle_deg);
    mix(h, hash_seq(f_.released));
    return h;
}

std::string Support::to_string() const {
    return TextForm("Support")
        .field("node", f_.node)
        .field("kind", f_.kind)
        .field("angle_deg", f_.angle_deg)
        .field("released", f_.released)
        .done();
}

// NodalLoad -----------------------------------------------------------------

NodalLoad::NodalLoad(int id, int node, double fx, double fy, double mz, std::string label,
                     std::string case_)
    : f_{id, node, fx, fy, mz, std::move(label), std::move(case_)} {}

std::size_t NodalLoad::hash() const noexcept {
    return hash_all(kNodalLoad, f_.id, f_.node, f_.fx, f_.fy, f_.mz, f_.label, f_.case_);
}

std::string NodalLoad::to_string() const {
    return TextForm("NodalLoad")
        .field("id", f_.id)
        .field("node", f_.node)
        .field("fx", f_.fx)
        .field("fy", f_.fy)
        .field("mz", f_.mz)
        .field("label", f_.label)
        .field("case", f_.case_)
        .done();
}

// MemberLoad ----------------------------------------------------------------

MemberLoad::MemberLoad(int id, int member, std::string kind, double a, std::optional<double> b,
                       double dx, double dy, double p, double w1, double w2, std::string label,
                       std::string case_)
    : f_{id, member, std::move(kind), a, b, dx, dy, p, w1, w2, std::move(label),
         std::move(case_)} {}

std::size_t MemberLoad::hash() const noexcept {
    return hash_all(kMemberLoad, f_.id, f_.member, f_.kind, f_.a, f_.b, f_.dx, f_.dy, f_.p,
                    f_.w1, f_.w2, f_.label, f_.case_);
}

std::string MemberLoad::to_string() const {
    return TextForm("MemberLoad")
        .field("id", f_.id)
        .field("member", f_.member)
        .field("kind", f_.kind)
        .field("a", f_.a)
        .field("b", f_.b)
        .field("dx", f_.dx)
        .field("dy", f_.dy)
        .field("p", f_.p)
        .field("w1", f_.w1)
        .field("w2", f_.w2)
        .field("label", f_.label)
        .field("case", f_.case_)
        .done();
}

// CableSpec -----------------------------------------------------------------

CableSpec::CableSpec(std::string kind, std::vector<int> nodes, double sag, double sag_x, double w)
    : f_{std::move(kind), std::move(nodes), sag, sag_x, w} {}

std::size_t CableSpec::hash() const noexcept {
    std::size_t h = hash_all(kCable, f_.kind);
    mix(h, hash_seq(f_.nodes));
    mix(h, hash_all(0, f_.sag, f_.sag_x, f_.w));
    return h;
}

std::string CableSpec::to_string() const {
    return TextForm("CableSpec")
        .field("kind", f_.kind)
        .raw("nodes", text_seq(f_.nodes))
        .field("sag", f_.sag)
        .field("sag_x", f_.sag_x)
        .field("w", f_.w)
        .done();
}

// StructuralModel -----------------------------------------------------------

namespace {

// The ids of the nodes some member's end names, in node order.  The
// members' end joints are found in a sorted list (two blocks in all, where
// a hash set took one a joint).
std::vector<int> used_ids(const StructuralModel::Fields& f) {
    std::vector<int> used;
    used.reserve(2 * f.members.size());
    for (const auto& m : f.members) {
        used.push_back(m.i());
        used.push_back(m.j());
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<int> out;
    out.reserve(std::min(used.size(), f.nodes.size()));
    for (const auto& n : f.nodes) {
        if (std::binary_search(used.begin(), used.end(), n.id())) out.push_back(n.id());
    }
    return out;
}

}  // namespace

StructuralModel::StructuralModel(std::vector<Node> nodes, std::vector<Member> members,
                                 std::vector<Support> supports,
                                 std::vector<NodalLoad> nodal_loads,
                                 std::vector<MemberLoad> member_loads,
                                 std::optional<StructureType> declared_type,
                                 std::string load_case_name, std::string title,
                                 std::optional<CableSpec> cable,
                                 std::vector<std::string> input_issues,
                                 std::vector<std::string> input_warnings)
    : StructuralModel(Fields{std::move(nodes), std::move(members), std::move(supports),
                             std::move(nodal_loads), std::move(member_loads),
                             std::move(declared_type), std::move(load_case_name),
                             std::move(title), std::move(cable), std::move(input_issues),
                             std::move(input_warnings)}) {}

StructuralModel::StructuralModel(Fields f) : f_(std::move(f)), used_ids_(used_ids(f_)) {
    node_index_.reserve(f_.nodes.size());
    for (std::size_t k = 0; k < f_.nodes.size(); ++k) {
        node_index_[f_.nodes[k].id()] = k;  // a later node with the same id wins
    }
    indexed_ = f_.members.size() + f_.member_loads.size() + f_.nodal_loads.size() +
                   f_.supports.size() >
               kIndexAbove;
    if (!indexed_) return;
    member_index_.reserve(f_.members.size());
    for (std::size_t k = 0; k < f_.members.size(); ++k) member_index_.emplace(f_.members[k].id(), k);
    for (std::size_t k = 0; k < f_.member_loads.size(); ++k)
        loads_index_[f_.member_loads[k].member()].push_back(k);
    for (std::size_t k = 0; k < f_.members.size(); ++k) {
        members_at_index_[f_.members[k].i()].push_back(k);
        if (f_.members[k].j() != f_.members[k].i()) members_at_index_[f_.members[k].j()].push_back(k);
    }
    for (std::size_t k = 0; k < f_.nodal_loads.size(); ++k)
        nodal_loads_index_[f_.nodal_loads[k].node()].push_back(k);
    for (std::size_t k = 0; k < f_.supports.size(); ++k) support_index_.emplace(f_.supports[k].node(), k);
}

const Node& StructuralModel::node(int node_id) const {
    auto it = node_index_.find(node_id);
    if (it == node_index_.end()) throw core::KeyError(core::num::integer(node_id));
    return f_.nodes[it->second];
}

const Member& StructuralModel::member(int member_id) const {
    if (!indexed_) {
        for (const auto& m : f_.members)
            if (m.id() == member_id) return m;
        throw core::KeyError(core::num::integer(member_id));
    }
    const auto it = member_index_.find(member_id);
    if (it == member_index_.end()) throw core::KeyError(core::num::integer(member_id));
    return f_.members[it->second];
}

std::optional<Support> StructuralModel::support_at(int node_id) const {
    if (!indexed_) {
        for (const auto& s : f_.supports)
            if (s.node() == node_id) return s;
        return std::nullopt;
    }
    const auto it = support_index_.find(node_id);
    if (it == support_index_.end()) return std::nullopt;
    return f_.supports[it->second];
}

bool StructuralModel::has_node(int node_id) const { return node_index_.contains(node_id); }

Geometry StructuralModel::geometry(const Member& member) const {
    if (!has_node(member.i()) || !has_node(member.j())) return {0.0, 1.0, 0.0};
    const Node& a = node(member.i());
    const Node& b = node(member.j());
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double L = std::hypot(dx, dy);
    if (L <= 0.0) return {0.0, 1.0, 0.0};
    return {L, dx / L, dy / L};
}

std::vector<MemberLoad> StructuralModel::loads_on(int member_id) const {
    std::vector<MemberLoad> out;
    if (!indexed_) {
        for (const auto& l : f_.member_loads)
            if (l.member() == member_id) out.push_back(l);
        return out;
    }
    const auto it = loads_index_.find(member_id);
    if (it == loads_index_.end()) return out;
    out.reserve(it->second.size());
    for (std::size_t k : it->second) out.push_back(f_.member_loads[k]);
    return out;
}

std::vector<NodalLoad> StructuralModel::nodal_loads_at(int node_id) const {
    std::vector<NodalLoad> out;
    if (!indexed_) {
        for (const auto& l : f_.nodal_loads)
            if (l.node() == node_id) out.push_back(l);
        return out;
    }
    const auto it = nodal_loads_index_.find(node_id);
    if (it == nodal_loads_index_.end()) return out;
    for (std::size_t k : it->second) out.push_back(f_.nodal_loads[k]);
    return out;
}

std::vector<Member> StructuralModel::members_at(int node_id) const {
    std::vector<Member> out;
    if (!indexed_) {
        for (const auto& m : f_.members)
            if (m.i() == node_id || m.j() == node_id) out.push_back(m);
        return out;
    }
    const auto it = members_at_index_.find(node_id);
    if (it == members_at_index_.end()) return out;
    for (std::size_t k : it->second) out.push_back(f_.members[k]);
    return out;
}

ModelPtr StructuralModel::replace(const ModelChanges& c) const {
    Fields f = f_;
    if (c.nodes) f.nodes = *c.nodes;
    if (c.members) f.members = *c.members;
    if (c.supports) f.supports = *c.supports;
    if (c.nodal_loads) f.nodal_loads = *c.nodal_loads;
    if (c.member_loads) f.member_loads = *c.member_loads;
    if (c.declared_type) f.declared_type = *c.declared_type;
    if (c.load_case_name) f.load_case_name = *c.load_case_name;
    if (c.title) f.title = *c.title;
    if (c.cable) f.cable = *c.cable;
    if (c.input_issues) f.input_issues = *c.input_issues;
    if (c.input_warnings) f.input_warnings = *c.input_warnings;
    return std::make_shared<const StructuralModel>(std::move(f));
}

bool StructuralModel::operator==(const StructuralModel& o) const {
    return f_.nodes == o.f_.nodes && f_.members == o.f_.members &&
           f_.supports == o.f_.supports && f_.nodal_loads == o.f_.nodal_loads &&
           f_.member_loads == o.f_.member_loads && f_.declared_type == o.f_.declared_type &&
           f_.load_case_name == o.f_.load_case_name && f_.title == o.f_.title &&
           f_.cable == o.f_.cable;
}

std::size_t StructuralModel::hash() const noexcept {
    std::size_t h = kModel;
    mix(h, hash_seq(f_.nodes));
    mix(h, hash_seq(f_.members));
    mix(h, hash_seq(f_.supports));
    mix(h, hash_seq(f_.nodal_loads));
    mix(h, hash_seq(f_.member_loads));
    mix(h, hash_of(f_.declared_type));
    mix(h, hash_of(f_.load_case_name));
    mix(h, hash_of(f_.title));
    mix(h, f_.cable ? f_.cable->hash() + 1 : 0x6e6f6e65);
    return h;
}

std::string StructuralModel::to_string() const {
    return TextForm("StructuralModel")
        .raw("nodes", text_seq(f_.nodes))
        .raw("members", text_seq(f_.members))
        .raw("supports", text_seq(f_.supports))
        .raw("nodal_loads", text_seq(f_.nodal_loads))
        .raw("member_loads", text_seq(f_.member_loads))
        .field("declared_type", f_.declared_type)
        .field("load_case_name", f_.load_case_name)
        .field("title", f_.title)
        .raw("cable", f_.cable ? f_.cable->to_string() : std::string("None"))
        .done();
}

}  // namespace model::structure
