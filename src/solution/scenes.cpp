#include "solution/scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/diagram_runs.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/residue.hpp"
#include "solver/loads.hpp"
#include "units.hpp"

namespace solution::scenes {

namespace K = scene_keys;
using core::Value;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using model::structure::Support;
using numbers::plain;
using numbers::qt;
using Map = core::Value::Map;
using List = core::Value::List;

namespace {

// A pair (x, y) or (x, value) as the scenes hold it.
Value pair(double a, double b) {
    List p;
    p.reserve(2);
    p.emplace_back(a);
    p.emplace_back(b);
    return Value(std::move(p));
}

// Appends the pair (a, b) to `out`, made in its place there.
void push_pair(List& out, double a, double b) {
    List p;
    p.reserve(2);
    p.emplace_back(a);
    p.emplace_back(b);
    out.emplace_back(std::move(p));
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

std::string symbol_of(const equations::LoadLabels& lbl, const char* tag, int id) {
    const equations::LoadKey key{tag, id};
    return lbl.contains(key) ? lbl.at(key) : std::string();
}

std::unordered_set<int> id_set(const std::vector<int>& ids) {
    return std::unordered_set<int>(ids.begin(), ids.end());
}

// --- joint, member and support lists ----------------------------------------

Value nodes_list(const StructuralModel& model, const labels::Labels& labels,
                 const std::vector<int>& used) {
    return Value(parallel::in_order(used.size(), [&](std::size_t k) {
        const int id = used[k];
        const auto& node = model.node(id);
        return Value(Map{{K::KEY, Value(labels.n(id))},
                         {K::ID, Value(id)},
                         {K::X, Value(node.x())},
                         {K::Y, Value(node.y())}});
    }));
}

// A truss bar's end is pinned where the bar meets a member that is no bar
// (a strut under a continuous beam): the figure draws the pin there, as the
// worked solution takes a moment about it.  Between bars alone (a truss)
// every joint is a pin, drawn as a joint.
Value members_list(const StructuralModel& model, const labels::Labels& labels,
                   const std::map<int, std::string>& styles, const std::string& other_style) {
    const auto& members = model.members();
    const auto bar = [](const Member& m) { return m.role() == "truss"; };
    std::unordered_set<int> framed;  // joints a member that is no bar meets
    if (std::any_of(members.begin(), members.end(), bar))
        for (const Member& m : members)
            if (!bar(m)) framed.insert({m.i(), m.j()});
    return Value(parallel::in_order(members.size(), [&](std::size_t k) {
        const Member& m = members[k];
        const auto style = styles.find(m.id());
        const bool pinned_i = bar(m) && framed.contains(m.i()), pinned_j = bar(m) && framed.contains(m.j());
        return Value(
            Map{{K::KEY, Value(labels.m(m.id()))},
                {K::ID, Value(m.id())},
                {K::I, Value(labels.n(m.i()))},
                {K::J, Value(labels.n(m.j()))},
                {K::RELEASE_I, Value(m.release_i() || pinned_i)},
                {K::RELEASE_J, Value(m.release_j() || pinned_j)},
                {K::STYLE,
                 Value(style != styles.end() ? style->second : other_style)}});
    }));
}

// The support as drawn: what its released components leave of it.  A fixed
// support without its moment is a pin, a fixed support or pin holding only
// one translation a roller across it, a support holding nothing is not
// drawn (absent).  A remainder no support kind names (a moment with a
// translation or alone) keeps its own kind, and the figure draws it from its
// `released` set (a slide; nothing for a moment alone, which the scene's
// reactions name instead).
std::optional<std::pair<std::string, double>> drawn_support(const Support& s) {
    if (s.released().empty()) return std::pair(s.kind(), s.angle_deg());
    const std::vector<std::string> left = s.components();
    if (left.empty()) return std::nullopt;
    const std::vector<std::string> pin{"Rx", "Ry"};
    if (left == pin) return std::pair(std::string(model::structure::support_kind::PIN), 90.0);
    if (left == std::vector<std::string>{"Ry"})
        return std::pair(std::string(model::structure::support_kind::ROLLER), 90.0);
    if (left == std::vector<std::string>{"Rx"})
        return std::pair(std::string(model::structure::support_kind::ROLLER), 0.0);
    return std::pair(s.kind(), s.angle_deg());
}

Value supports_list(const StructuralModel& model, const labels::Labels& labels,
                    const std::unordered_set<int>& used) {
    List out;
    for (const Support& s : model.supports()) {
        if (!used.contains(s.node())) continue;
        const auto drawn = drawn_support(s);
        if (!drawn) continue;
        List released;
        for (const std::string& name : s.released()) released.emplace_back(name);  // set: sorted
        out.emplace_back(Map{{K::NODE, Value(labels.n(s.node()))},
                             {K::KIND, Value(drawn->first)},
                             {K::ANGLE_DEG, Value(drawn->second)},
                             {K::RELEASED, Value(std::move(released))}});
    }
    return Value(std::move(out));
}

// --- load entries -------------------------------------------------------------

Value joint_force(const NodalLoad& ld, const std::string& node, double F,
                  const equations::LoadLabels& lbl) {
    std::string sym = symbol_of(lbl, "n", ld.id());
    if (sym.empty()) sym = "P";
    return Value(Map{{K::KEY, Value(K::nodal_load_key(ld.id()))},
                     {K::TYPE, Value(K::TYPE_POINT)},
                     {K::NODE, Value(node)},
                     {K::DX, Value(ld.fx() / F)},
                     {K::DY, Value(ld.fy() / F)},
                     {K::P, Value(F)},
                     {K::LABEL, Value(plain_sym(sym) + " = " + qt(F, "force"))},
                     {K::CASE, Value(ld.case_())}});
}

// A load's label: its symbol as the text names it, " = " and its value
// ("M1 = 20.00 kN·m"); the value alone for a load without a symbol.
std::string named(const std::string& sym, const std::string& quantity) {
    return sym.empty() ? quantity : plain_sym(sym) + " = " + quantity;
}

Value joint_couple(const NodalLoad& ld, const std::string& node, const equations::LoadLabels& lbl) {
    return Value(Map{{K::KEY, Value(K::nodal_load_key(ld.id()))},
                     {K::TYPE, Value(K::TYPE_MOMENT)},
                     {K::NODE, Value(node)},
                     {K::P, Value(ld.mz())},
                     {K::LABEL, Value(named(symbol_of(lbl, "nm", ld.id()), qt(std::fabs(ld.mz()), "moment")))}});
}

// The value of a distributed load drawn as such.
std::string distributed_value(const MemberLoad& ld) {
    if (ld.kind() != "linear") return "peak " + qt(ld.w1(), "intensity");
    if (std::fabs(ld.w1() - ld.w2()) < 1e-12) return qt(ld.w1(), "intensity");
    return plain(units::to_display(ld.w1(), "intensity")) + " \u2192 " + qt(ld.w2(), "intensity");
}

Value member_entry(const StructuralModel& model, const labels::Labels& labels,
                   const equations::LoadLabels& lbl, const MemberLoad& ld, bool resultants_only) {
    const Member& member = model.member(ld.member());
    Map e{{K::KEY, Value(K::member_load_key(ld.id()))},
          {K::CASE, Value(ld.case_())},
          {K::MEMBER, Value(labels.m(member.id()))},
          {K::I, Value(labels.n(member.i()))},
          {K::J, Value(labels.n(member.j()))},
          {K::DX, Value(ld.dx())},
          {K::DY, Value(ld.dy())}};
    const std::string sym = symbol_of(lbl, "m", ld.id());

    if (ld.kind() == K::TYPE_POINT) {
        e.insert_or_assign(K::TYPE, Value(K::TYPE_POINT));
        e.insert_or_assign(K::A, Value(ld.a()));
        e.insert_or_assign(K::P, Value(ld.p()));
        e.insert_or_assign(K::LABEL, Value(named(sym, qt(ld.p(), "force"))));
    } else if (ld.kind() == K::TYPE_MOMENT) {
        e.insert_or_assign(K::TYPE, Value(K::TYPE_MOMENT));
        e.insert_or_assign(K::A, Value(ld.a()));
        e.insert_or_assign(K::P, Value(ld.p()));
        e.insert_or_assign(K::LABEL, Value(named(sym, qt(std::fabs(ld.p()), "moment"))));
    } else if (resultants_only) {
        const auto [W, xc] = solver::loads::resultant(ld);
        e.insert_or_assign(K::TYPE, Value(K::TYPE_POINT));
        e.insert_or_assign(K::A, Value(xc));
        e.insert_or_assign(K::P, Value(W));
        e.insert_or_assign(K::DASHED, Value(true));
        e.insert_or_assign(K::LABEL, Value(named(replace_all(sym, "w_", "W_"), qt(W, "force"))));
    } else {
        e.insert_or_assign(K::TYPE, Value(ld.kind()));
        e.insert_or_assign(K::A, Value(ld.a()));
        // An absent end is kept as null; the stacking then refuses the entry.
        e.insert_or_assign(K::B, ld.b() ? Value(*ld.b()) : Value());
        e.insert_or_assign(K::W1, Value(ld.w1()));
        e.insert_or_assign(K::W2, Value(ld.w2()));
        e.insert_or_assign(K::LABEL, Value(named(sym, distributed_value(ld))));
    }
    return Value(std::move(e));
}

// --- reaction entries ---------------------------------------------------------

struct ReactionKey {
    int node;
    std::string component;
    bool operator<(const ReactionKey& o) const {
        return node != o.node ? node < o.node : component < o.component;
    }
};

Value force_entry(const std::string& name, std::string_view axis, double dx, double dy,
                  std::optional<double> value, const std::string& symbol) {
    if (value && *value < 0.0) {  // no tolerance: any negative value reverses the arrow
        dx = -dx;
        dy = -dy;
    }
    return Value(
        Map{{K::KEY, Value(K::reaction_key(name, axis))},
            {K::NODE, Value(name)},
            {K::TYPE, Value(K::TYPE_FORCE)},
            {K::DX, Value(dx)},
            {K::DY, Value(dy)},
            {K::VALUE, value ? Value(*value) : Value()},
            {K::LABEL, Value(value ? symbol + " = " + qt(std::fabs(*value), "force") : symbol)}});
}

Value moment_entry(const std::string& name, std::optional<double> value) {
    const std::string symbol = "M" + name;
    return Value(
        Map{{K::KEY, Value(K::reaction_key(name, "m"))},
            {K::NODE, Value(name)},
            {K::TYPE, Value(K::TYPE_MOMENT)},
            {K::VALUE, value ? Value(*value) : Value()},
            {K::LABEL, Value(value ? symbol + " = " + qt(std::fabs(*value), "moment") : symbol)}});
}

// --- diagrams -----------------------------------------------------------------

const post::polynomial::Piecewise& field_of(const post::member_fields::MemberFields& f,
                                            std::string_view quantity) {
    if (quantity == "N") return f.N;
    if (quantity == "V") return f.V;
    if (quantity == "M") return f.M;
    throw core::KeyError(core::repr_text(quantity));
}

// The entry of `key` in a record, or nullptr when the record is not a map
// or lacks it.  A scene record holds a handful of entries: they are read in
// turn, the key compared in place (no text made for it).
const Value* entry_of(const Value& record, std::string_view key) {
    if (!record.is_map()) return nullptr;
    for (const auto& [name, value] : record.as_map())
        if (name == key) return &value;
    return nullptr;
}

// A list read from a scene entry: a missing or null entry reads as empty.
const List& list_or_empty(const Value& record, const char* key) {
    static const List empty;
    const Value* v = entry_of(record, key);
    return v != nullptr && v->is_list() ? v->as_list() : empty;
}

// A record's value under `key`, null when absent (read in place).
const Value& field_or_null(const Value& record, const char* key) {
    static const Value null;
    const Value* v = entry_of(record, key);
    return v != nullptr ? *v : null;
}

Value filtered(const List& items, const auto& keep) {
    List out;
    for (const Value& item : items) {
        if (keep(item)) out.push_back(item);
    }
    return Value(std::move(out));
}

// --- deformed shape -----------------------------------------------------------

struct Station {
    double x0, y0, gx, gy;
};

Value empty_deformed() {
    return Value(Map{{K::SCALE, Value(0.0)}, {K::POINTS, Value(Map{})}, {K::CURVES, Value(Map{})}});
}

// The powers of ten 1e-323 … 1e308, each the nearest double to the exact
// power (read from its decimal text, so 0.1 is the nearest real to 1/10 and
// 1e22 is exact).
const std::vector<double>& powers_of_ten() {
    static const std::vector<double> table = [] {
        std::vector<double> out;
        for (int n = -323; n <= 308; ++n) {
            out.push_back(*core::num::parse_real("1e" + core::num::integer(n)));
        }
        return out;
    }();
    return table;
}

// A mapping read from a deformed-shape record: missing or null reads as empty.
const Map& map_or_empty(const Value& record, const char* key) {
    static const Map empty;
    const Value* v = record.find(key);
    return v != nullptr && v->is_map() ? v->as_map() : empty;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string plain_sym(std::string_view sym) {
    std::string text(sym);
    for (const char* part : {"_{", "{", "}", "_"}) text = replace_all(std::move(text), part, "");
    return text;
}

std::string reaction_entry_key(const labels::Labels& labels, int node, std::string_view component) {
    const char* axis = component == "Mz" ? "m" : component == "Rx" ? "x" : component == "Ry" ? "y" : "n";
    return K::reaction_key(labels.n(node), axis);
}

std::string reactions_drawn_text(const core::Value& reactions) {
    std::vector<std::string> drawn;
    if (reactions.is_list())
        for (const Value& r : reactions.as_list()) {
            const Value &label = field_or_null(r, K::LABEL), &value = field_or_null(r, K::VALUE);
            if (!label.is_text() || label.as_text().find(" = ") == std::string::npos) continue;
            // A zero draws no arrow; one that rounds to zero is stated as zero by the text's sums.
            if (!value.is_number() || value.as_number() == 0.0 || label.as_text().find(" = 0 ") != std::string::npos)
                continue;
            drawn.push_back(label.as_text());
        }
    if (drawn.empty()) return {};
    std::string out = drawn.size() == 1 ? "The reaction drawn: " : "The reactions drawn: ";
    for (std::size_t k = 0; k < drawn.size(); ++k)
        out += (k == 0 ? "" : (k + 1 == drawn.size() ? " and " : ", ")) + drawn[k];
    return out + ".";
}

namespace {

// The reaction entries with the labels of those not in `keep` cut to their
// names ("Ay = 7.50 kN" -> "Ay"); values and directions stay.
Value values_kept(const Value& reactions, const std::set<std::string>& keep) {
    List out = reactions.is_list() ? reactions.as_list() : List{};
    for (Value& r : out) {
        const Value& key = field_or_null(r, K::KEY);
        if (key.is_text() && keep.contains(key.as_text())) continue;
        const Value& label = field_or_null(r, K::LABEL);
        if (!label.is_text()) continue;
        const std::string text = label.as_text();
        if (const auto eq = text.find(" = "); eq != std::string::npos) r[K::LABEL] = Value(text.substr(0, eq));
    }
    return Value(std::move(out));
}

// The reaction entries but those whose keys are in `gone`.
Value left_out(const Value& reactions, const std::set<std::string>& gone) {
    List out = reactions.is_list() ? reactions.as_list() : List{};
    std::erase_if(out, [&](const Value& r) {
        const Value& key = field_or_null(r, K::KEY);
        return key.is_text() && gone.contains(key.as_text());
    });
    return Value(std::move(out));
}

enum class ReactionsShown { None, Assumed, Solved };

// The reaction arrows `options` asks for: "none", "assumed" or the solved
// reactions it carries; any other text is a core::ValueError.
// The restraints a figure without reactions would leave undrawn: a support
// released down to its moment alone (a fixed support whose two forces are
// redundants) has no symbol, so a diagram on it would show its joint free.
// Its moment stands there as its own figure draws it, by name.
Value restraints_without_symbol(const StructuralModel& model, const labels::Labels& labels) {
    const std::unordered_set<int> used = id_set(model.used_node_ids());
    List out;
    for (const Support& s : model.supports()) {
        if (!used.contains(s.node()) || s.released().empty()) continue;
        if (s.components() == std::vector<std::string>{"Mz"}) out.push_back(moment_entry(labels.n(s.node()), std::nullopt));
    }
    return Value(std::move(out));
}

ReactionsShown reactions_shown(const SceneOptions& options) {
    const auto* text = std::get_if<std::string>(&options.reactions);
    if (text == nullptr) return ReactionsShown::Solved;
    if (*text == "assumed") return ReactionsShown::Assumed;
    if (*text == "none") return ReactionsShown::None;
    throw core::ValueError("Unknown reactions option " + core::repr_text(*text));
}

}  // namespace

core::Value structure_scene(const StructuralModel& model, const labels::Labels& labels,
                            const equations::LoadLabels& lbl, const SceneOptions& options) {
    const std::vector<int>& used = model.used_node_ids();

    Value reactions(List{});
    switch (reactions_shown(options)) {
        case ReactionsShown::None:
            reactions = restraints_without_symbol(model, labels);
            break;
        case ReactionsShown::Assumed:
            reactions = reactions_scene(model, labels);
            break;
        case ReactionsShown::Solved:
            reactions = reactions_scene(model, labels, std::get<solver::result::Reactions>(options.reactions));
            if (options.reaction_values) reactions = values_kept(reactions, *options.reaction_values);
            if (!options.reactions_left_out.empty()) reactions = left_out(reactions, options.reactions_left_out);
            break;
    }

    List highlights;
    for (const std::string& h : options.highlights) highlights.emplace_back(h);

    Map scene;
    scene.insert_or_assign(K::NODES, nodes_list(model, labels, used));
    scene.insert_or_assign(K::MEMBERS,
                           members_list(model, labels, options.styles, options.other_style));
    scene.insert_or_assign(K::SUPPORTS, supports_list(model, labels, id_set(used)));
    scene.insert_or_assign(K::LOADS, options.loads
                                         ? loads_scene(model, labels, lbl, options.resultants)
                                         : Value(List{}));
    scene.insert_or_assign(K::REACTIONS, std::move(reactions));
    scene.insert_or_assign(K::DIMENSIONS, options.dims ? dimensions(model, labels) : Value(List{}));
    scene.insert_or_assign(K::HIGHLIGHTS, Value(std::move(highlights)));
    for (const auto& [key, value] : options.extra) scene.insert_or_assign(key, value);
    return Value(std::move(scene));
}

schema::FigureScene StructureParts::scene(const StructuralModel& model,
                                          const labels::Labels& labels,
                                          const equations::LoadLabels& lbl,
                                          SceneOptions options) {
    const auto shared = [](Value v) { return std::make_shared<const Value>(std::move(v)); };
    if (!nodes_) {
        const std::vector<int>& used = model.used_node_ids();
        empty_ = shared(Value(List{}));
        nodes_ = shared(nodes_list(model, labels, used));
        members_ = shared(members_list(model, labels, {}, K::STYLE_NORMAL));
        supports_ = shared(supports_list(model, labels, id_set(used)));
        for (const Member& m : model.members()) names_.try_emplace(m.id(), labels.m(m.id()));
    }

    if (!unsymbolled_) unsymbolled_ = shared(restraints_without_symbol(model, labels));
    Entry reactions = unsymbolled_;
    const ReactionsShown shown = reactions_shown(options);
    if (shown == ReactionsShown::Assumed) {
        if (!assumed_) assumed_ = shared(reactions_scene(model, labels));
        reactions = assumed_;
    } else if (shown == ReactionsShown::Solved) {
        const auto& solved = std::get<solver::result::Reactions>(options.reactions);
        const auto it = std::find_if(solved_.begin(), solved_.end(),
                                     [&solved](const auto& s) { return s.first == solved; });
        if (it != solved_.end()) {
            reactions = it->second;
        } else {
            reactions = shared(reactions_scene(model, labels, solved));
            solved_.emplace_back(solved, reactions);
        }
        if (options.reaction_values) reactions = shared(values_kept(*reactions, *options.reaction_values));
        if (!options.reactions_left_out.empty()) reactions = shared(left_out(*reactions, options.reactions_left_out));
    }

    Entry loads = empty_;
    if (options.loads) {
        Entry& cached = loads_[options.resultants ? 1 : 0];
        if (!cached) cached = shared(loads_scene(model, labels, lbl, options.resultants));
        loads = cached;
    }
    Entry dims = empty_;
    if (options.dims) {
        if (!dims_) dims_ = shared(dimensions(model, labels));
        dims = dims_;
    }

    schema::FigureScene scene;
    scene.reserve(8 + options.extra.size());
    scene.share(K::NODES, nodes_);
    scene.share(K::MEMBERS, members_);
    scene.share(K::SUPPORTS, supports_);
    scene.share(K::LOADS, std::move(loads));
    scene.share(K::REACTIONS, std::move(reactions));
    scene.share(K::DIMENSIONS, std::move(dims));
    if (options.highlights.empty()) {
        scene.share(K::HIGHLIGHTS, empty_);
    } else {
        List highlights;
        highlights.reserve(options.highlights.size());
        for (std::string& h : options.highlights) highlights.emplace_back(std::move(h));
        scene.set(K::HIGHLIGHTS, Value(std::move(highlights)));
    }
    if (!options.styles.empty() || options.other_style != K::STYLE_NORMAL) {
        Map styled;
        styled.reserve(options.styles.size());
        for (const auto& [id, style] : options.styles) {
            const auto name = names_.find(id);
            if (name != names_.end()) styled.insert_or_assign(name->second, Value(style));
        }
        scene.set(K::STYLES, Value(Map{{K::OTHERS, Value(options.other_style)},
                                       {K::MEMBERS, Value(std::move(styled))}}));
    }
    for (auto& [key, value] : options.extra) scene.set(key, std::move(value));
    return scene;
}

namespace {

std::set<double> merged_heights(const StructuralModel& model, const std::set<double>& ys) {
    // Joints a few centimetres apart in height (the springings of an arch,
    // one a little higher) would give a link no figure can show and no
    // length with two decimals: such levels are taken as one, as a textbook
    // dimensions them.  The chain's ends and the supports' levels are the
    // ones kept.
    if (ys.size() < 3) return ys;
    std::set<double> support;
    for (const auto& sup : model.supports())
        if (model.has_node(sup.node())) support.insert(core::num::round_to(model.node(sup.node()).y(), 9));
    const double lo = *ys.begin(), hi = *ys.rbegin();
    const double least = 0.01 * (hi - lo);
    const auto close = [&](double a, double b) {
        return b - a < least || qt(b - a, "length").find("\u00d7 10") != std::string::npos;
    };
    std::vector<double> kept{lo};
    for (auto it = std::next(ys.begin()); it != ys.end(); ++it) {
        const double y = *it;
        if (!close(kept.back(), y)) {
            kept.push_back(y);
            continue;
        }
        // Of two levels taken as one, the chain's top or a support's
        // level stands for both.
        const bool back_fixed = kept.size() == 1 || support.count(kept.back()) > 0;
        const bool y_wanted = y == hi || support.count(y) > 0;
        if (y_wanted && !back_fixed) kept.back() = y;
    }
    if (kept.back() != hi && kept.size() > 1 && close(kept.back(), hi)) kept.back() = hi;
    else if (kept.back() != hi) kept.push_back(hi);
    return std::set<double>(kept.begin(), kept.end());
}

}  // namespace

core::Value dimensions(const StructuralModel& model, const labels::Labels& /*labels*/) {
    // std::set keeps each level once (0.0 and -0.0 are one level) in
    // ascending order.
    std::set<double> xs;
    std::set<double> ys;
    for (int id : model.used_node_ids()) {
        const auto& node = model.node(id);
        xs.insert(core::num::round_to(node.x(), 9));
        ys.insert(core::num::round_to(node.y(), 9));
    }
    List out;
    const auto chain = [&out](const std::set<double>& levels, const char* axis) {
        if (levels.empty()) return;
        for (auto a = levels.begin(), b = std::next(a); b != levels.end(); ++a, ++b) {
            out.emplace_back(Map{{K::AXIS, Value(axis)},
                                 {K::FROM, Value(*a)},
                                 {K::TO, Value(*b)},
                                 {K::LABEL, Value(qt(*b - *a, "length"))}});
        }
    };
    chain(xs, K::X);
    chain(merged_heights(model, ys), K::Y);
    return Value(std::move(out));
}

core::Value loads_scene(const StructuralModel& model, const labels::Labels& labels,
                        const equations::LoadLabels& lbl, bool resultants_only) {
    const auto& member_loads = model.member_loads();
    const auto force_of = [](const NodalLoad& ld) {
        return std::sqrt(ld.fx() * ld.fx() + ld.fy() * ld.fy());
    };
    // The list is made to size: a large model's loads are a large part of
    // every figure that shows them.
    std::size_t entries = member_loads.size();
    for (const NodalLoad& ld : model.nodal_loads()) {
        entries += (force_of(ld) > 1e-12 ? 1 : 0) + (std::fabs(ld.mz()) > 1e-12 ? 1 : 0);
    }
    Value loads(List{});
    loads.as_list().reserve(entries);
    for (const NodalLoad& ld : model.nodal_loads()) {
        const std::string node = labels.n(ld.node());
        const double F = force_of(ld);
        if (F > 1e-12) loads.push_back(joint_force(ld, node, F, lbl));
        if (std::fabs(ld.mz()) > 1e-12) loads.push_back(joint_couple(ld, node, lbl));
    }
    for (Value& entry : parallel::in_order(member_loads.size(), [&](std::size_t k) {
             return member_entry(model, labels, lbl, member_loads[k], resultants_only);
         })) {
        loads.push_back(std::move(entry));
    }
    detail::assign_stack_levels(model, labels, loads);
    return loads;
}

namespace detail {

void assign_stack_levels(const StructuralModel& model, const labels::Labels& labels,
                         core::Value& loads) {

    struct Spot {
        bool joint;     // ("n", node) or ("m", member)
        Value where;    // the node letter or the member name
        double dx, dy;  // direction rounded to 6 decimals
        bool point;     // "point" or "dist"
        bool operator==(const Spot& o) const {
            return joint == o.joint && where == o.where && dx == o.dx && dy == o.dy &&
                   point == o.point;
        }
    };
    struct Placed {
        Spot spot;
        double lo, hi;
        std::int64_t stack;
    };
    // What stacking needs of one entry: its spot and span, read apart from
    // the others (the reading is where an entry can fail).
    struct Read {
        std::optional<Spot> spot;  // none for a couple
        std::string bucket;        // the joint's or member's, see `placed` below
        double lo = 0.0, hi = 0.0;
        bool by_length = false;    // a point load on a member: lo, hi from its length
        std::exception_ptr error;
    };
    const auto bucket_of = [](const Spot& spot) {
        return (spot.joint ? "n" : "m") +
               (spot.where.is_text() ? "t" + spot.where.as_text() : std::string("v"));
    };
    List& entries = loads.as_list();
    std::vector<Read> read = parallel::in_order(entries.size(), [&](std::size_t k) {
        Read out;
        try {
            const Value& entry = entries[k];
            const std::string& type = entry.get(K::TYPE).as_text();
            if (type == K::TYPE_MOMENT) return out;
            const Value* node = entry.find(K::NODE);
            const bool joint = node != nullptr;
            Spot spot{joint, joint ? *node : entry.get(K::MEMBER),
                      core::num::round_to(entry.get_or(K::DX, Value(0.0)).as_number(), 6),
                      core::num::round_to(entry.get_or(K::DY, Value(0.0)).as_number(), 6),
                      type == K::TYPE_POINT};
            if (!joint) {
                const double a = entry.get(K::A).as_number();
                if (spot.point) {
                    out.lo = out.hi = a;  // widened below
                    out.by_length = true;
                } else {
                    out.lo = a;
                    out.hi = entry.get(K::B).as_number();
                }
            }
            out.bucket = bucket_of(spot);
            out.spot = std::move(spot);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });

    // A point load on a member spans 4 % of the member's length either side.
    if (std::any_of(read.begin(), read.end(), [](const Read& r) { return r.by_length; })) {
        std::unordered_map<std::string, double> lengths;
        for (const Member& m : model.members()) {
            const auto& a = model.node(m.i());
            const auto& b = model.node(m.j());
            const double dx = b.x() - a.x();
            const double dy = b.y() - a.y();
            lengths.insert_or_assign(labels.m(m.id()), std::sqrt(dx * dx + dy * dy));
        }
        for (Read& r : read) {
            if (!r.by_length || !r.spot) continue;
            double L = 1.0;
            if (r.spot->where.is_text()) {
                const auto it = lengths.find(r.spot->where.as_text());
                if (it != lengths.end() && it->second != 0.0) L = it->second;
            }
            const double tol = 0.04 * L;
            const double a = r.lo;
            r.lo = a - tol;
            r.hi = a + tol;
        }
    }

    // Earlier entries by joint or member: an entry meets only those on its
    // own joint or member, so the levels cost no more than the loads there.
    // The entries before one that cannot be read keep their levels.
    std::unordered_map<std::string, std::vector<Placed>> placed;
    std::vector<std::int64_t> levels(entries.size(), -1);  // -1: no level (a couple)
    std::size_t readable = 0;
    for (; readable < entries.size() && !read[readable].error; ++readable) {
        Read& r = read[readable];
        if (!r.spot) continue;
        std::vector<Placed>& near = placed[r.bucket];
        std::set<std::int64_t> taken;
        for (const Placed& p : near) {
            if (p.spot == *r.spot && p.lo <= r.hi + 1e-9 && r.lo <= p.hi + 1e-9) {
                taken.insert(p.stack);
            }
        }
        std::int64_t level = 0;
        while (taken.contains(level)) ++level;
        levels[readable] = level;
        near.push_back({std::move(*r.spot), r.lo, r.hi, level});
    }
    (void)parallel::in_order(readable, [&](std::size_t k) {
        if (levels[k] >= 0) entries[k][K::STACK] = Value(levels[k]);
        return 0;
    });
    if (readable < entries.size()) std::rethrow_exception(read[readable].error);
}

double magnification(double raw) {
    if (!std::isfinite(raw) || raw <= 0.0)
        throw core::AnalysisError("The deformed shape cannot be drawn to scale: its magnification (0.08 \u00d7 the "
                                  "structure's size over its largest displacement) is " +
                                  core::num::shortest(raw) + ", not a finite positive number.");
    const std::vector<double>& powers = powers_of_ten();
    // The last power at or below raw (the first one for a raw below them all).
    auto it = std::upper_bound(powers.begin(), powers.end(), raw);
    if (it != powers.begin()) --it;
    // A raw a hair below the next power counts as that power, as a base-10
    // logarithm that rounds to the whole exponent would have it.
    const auto next = std::next(it);
    if (next != powers.end() && *next - raw <= *next * 1e-15) return *next;
    const double p = *it;
    if (raw < p) return p;
    double scale = p;
    for (const double m : {2.0, 5.0}) {
        if (m * p <= raw) scale = m * p;
    }
    return scale;
}

}  // namespace detail

core::Value redundant_loads(const StructuralModel& the_case, const labels::Labels& labels,
                            const std::string& name, bool unknown) {
    Value loads = loads_scene(the_case, labels, equations::LoadLabels{});
    for (Value& entry : loads.as_list()) {
        const std::string label = entry.get(K::LABEL).as_text();
        if (unknown) {
            entry[K::KEY] = Value("redundant:" + name + ":" + entry.get(K::KEY).as_text());
            entry[K::LABEL] = Value(name);
            entry[K::UNKNOWN] = Value(true);
        } else {
            // A force's label reads "P = 1.00 kN", a couple's "1.00 kN·m".
            const std::size_t eq = label.find(" = ");
            entry[K::LABEL] = Value(name + " = " + (eq == std::string::npos ? label : label.substr(eq + 3)));
        }
    }
    return loads;
}

core::Value reactions_scene(const StructuralModel& model, const labels::Labels& labels,
                            const std::optional<solver::result::Reactions>& reactions) {
    std::map<ReactionKey, double> solved;  // later records win
    if (reactions) {
        for (const auto& r : *reactions) solved.insert_or_assign({r.node, r.component}, r.value);
    }
    const std::unordered_set<int> used = id_set(model.used_node_ids());

    List out;
    for (const Support& s : model.supports()) {
        if (!used.contains(s.node())) continue;
        const std::string name = labels.n(s.node());
        for (const std::string& comp : s.components()) {
            std::optional<double> value;
            if (const auto it = solved.find({s.node(), comp}); it != solved.end()) {
                value = it->second;
            }
            if (comp == "Mz") {
                out.push_back(moment_entry(name, value));
            } else if (comp == "Rx") {
                out.push_back(force_entry(name, "x", 1.0, 0.0, value, name + "x"));
            } else if (comp == "Ry") {
                out.push_back(force_entry(name, "y", 0.0, 1.0, value, name + "y"));
            } else {
                // Not snapped: at 90° the x part is about 6.1e-17.
                const double a = core::radians(s.angle_deg());
                out.push_back(force_entry(name, "n", std::cos(a), std::sin(a), value,
                                          labels.reaction_text(s.node(), "Rn", s.angle_deg())));
            }
        }
    }
    return Value(std::move(out));
}

core::Value diagram_scene(const StructuralModel& model, const labels::Labels& labels,
                          const solver::result::FieldsMap& fields, std::string_view quantity,
                          std::string_view kind_unit) {
    using post::polynomial::Side;
    // The label texts are in the display system, like every other label of
    // a figure; the values stay internal.
    const char* kind = quantity == "M" ? "moment" : "force";

    // The members with fields, in model order; each one's record is made
    // from the shared, unchanging fields alone.
    std::vector<std::pair<const Member*, const post::polynomial::Piecewise*>> drawn;
    drawn.reserve(model.members().size());
    for (const Member& m : model.members()) {
        const auto found = fields.find(m.id());
        if (found == fields.end()) continue;
        drawn.emplace_back(&m, &field_of(found->second, quantity));
    }
    // A value is judged beside the field about its member: what the solve
    // left of a zero (the moment at a hinge or a pinned end) is 0, on the
    // figure and in the sentence that lists its values.
    const std::optional<residue::FieldSizes> sizes =
        drawn.empty() ? std::nullopt : std::optional<residue::FieldSizes>(std::in_place, model, fields);
    const residue::Field which = drawn.empty() ? residue::Field::M : residue::field_named(quantity);
    List members = parallel::in_order(drawn.size(), [&](std::size_t k) {
        const Member& m = *drawn[k].first;
        const auto& field = *drawn[k].second;

        const std::vector<post::polynomial::Point> samples = field.samples(60);
        List points;
        points.reserve(samples.size());
        for (const auto& [x, v] : samples) push_pair(points, x, v);

        std::vector<post::polynomial::Point> candidates;
        for (const double x : field.breaks()) {
            candidates.emplace_back(x, field(x, Side::Left));
            candidates.emplace_back(x, field(x, Side::Right));
        }
        if (quantity == "M") {
            for (const auto& c : field.extrema()) candidates.push_back(c);
        }

        const double scale = std::max(1e-9, field.max_abs());
        // The places already labelled: a member's few candidates, searched
        // in turn.
        std::vector<std::pair<double, double>> seen;
        seen.reserve(candidates.size());
        List labels_list;
        labels_list.reserve(candidates.size());
        for (const auto& [x, solved] : candidates) {
            const double v = sizes->clean(m.id(), which, solved);
            const std::pair<double, double> key{core::num::round_to(x, 4),
                                                core::num::round_to(v / scale, 3)};
            if (std::any_of(seen.begin(), seen.end(),
                            [&key](const std::pair<double, double>& s) { return !(s < key) && !(key < s); }))
                continue;
            seen.push_back(key);
            labels_list.emplace_back(Map{{K::X, Value(x)},
                                         {K::VALUE, Value(v)},
                                         {K::TEXT, Value(plain(units::to_display(v, kind)))}});
        }

        return Value(Map{{K::MEMBER, Value(labels.m(m.id()))},
                         {K::I, Value(labels.n(m.i()))},
                         {K::J, Value(labels.n(m.j()))},
                         {K::POINTS, Value(std::move(points))},
                         {K::LABELS, Value(std::move(labels_list))}});
    });
    return Value(Map{{K::QUANTITY, Value(quantity)},
                     {K::UNIT, Value(kind_unit)},
                     {K::MEMBERS, Value(std::move(members))}});
}

std::string diagram_values_text(const core::Value& diagram, std::optional<int> end_tables_step) {
    // Past a few dozen members the list of every value would run for pages:
    // the tables of the members' ends give the end values, and the text
    // lists what the diagram marks inside the members alone.
    const List& entries = list_or_empty(diagram, K::MEMBERS);
    const std::size_t marked = static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const Value& e) { return !list_or_empty(e, K::LABELS).empty(); }));
    const bool inside_only = marked > DIAGRAM_VALUES_MAX_MEMBERS;
    if (marked == 0 || (inside_only && !end_tables_step)) return {};
    std::vector<std::string> parts;
    // The texts the diagram draws on one member, by their place along it:
    // each place grouped at four decimals (in ascending order) but kept as
    // the first label's own x, so that it is rounded once for the page, as
    // the tables round it (3.33496 would read 3.34 rounded from 3.3350).
    struct Place {
        double key, x;
        std::vector<std::pair<const std::string*, double>> texts;  // each text and its value
    };
    // The diagram's largest ordinate: a value the same all along a run
    // is the same to a part in 10⁹ of it, as the figure judges it.
    double peak = 1e-12;
    for (const Value& entry : entries)
        for (const Value& p : list_or_empty(entry, K::POINTS))
            if (p.is_list() && p.as_list().size() > 1) peak = std::max(peak, std::abs(p.as_list()[1].as_number()));
    std::vector<Place> at;
    std::vector<std::pair<double, double>> points;
    for (const Value& entry : entries) {
        at.clear();
        std::size_t labels = 0;
        bool one_text = true;
        const std::string* first_text = nullptr;
        for (const Value& label : list_or_empty(entry, K::LABELS)) {
            const double x = field_or_null(label, K::X).as_number();
            const double key = core::num::round_to(x, 4);
            auto place = std::lower_bound(at.begin(), at.end(), key,
                                          [](const Place& p, double k) { return p.key < k; });
            const Value& v = field_or_null(label, K::VALUE);
            if (place == at.end() || key < place->key) place = at.insert(place, Place{key, x, {}});
            auto& texts = place->texts;
            const std::string& text = field_or_null(label, K::TEXT).as_text();
            ++labels;
            if (!first_text) first_text = &text;
            one_text = one_text && text == *first_text;
            if (std::none_of(texts.begin(), texts.end(), [&text](const auto& t) { return *t.first == text; }))
                texts.emplace_back(&text, v.is_number() ? v.as_number() : 0.0);
        }
        if (at.empty()) continue;
        const Value &i = field_or_null(entry, K::I), &j = field_or_null(entry, K::J);
        const std::string ni = i.is_text() ? i.as_text() : i.str(), nj = j.is_text() ? j.as_text() : j.str();
        double length = 0.0;
        points.clear();
        for (const Value& p : list_or_empty(entry, K::POINTS))
            if (p.is_list() && p.as_list().size() > 1) {
                const double x = p.as_list().front().as_number();
                length = std::max(length, x);
                points.emplace_back(x, p.as_list()[1].as_number());
            }
        // A value the same all along the member (an axial force) is drawn
        // once, for the whole member; a flat run inside it (the shear
        // between two point loads) once for the run: the prose says so,
        // rather than naming the ends of the run as places it marks.
        const bool constant = labels > 1 && one_text && diagram_runs::constant(points, peak);
        const auto flat_between = [&](double xa, double xb, double value) {
            return diagram_runs::flat_between(points, xa, xb, value, length, peak);
        };
        const auto written = [](const std::string& t) {
            // The prose writes a negative value with the minus sign
            // (U+2212), as the equations beside it print it; the label
            // keeps its own.
            return t.starts_with('-') ? "\u2212" + t.substr(1) : t;
        };
        const auto end_name = [&](double x) -> std::optional<std::string> {
            if (std::abs(x) <= 1e-4) return ni;
            if (std::abs(x - length) <= 1e-4) return nj;
            return std::nullopt;
        };
        const Value& member = field_or_null(entry, K::MEMBER);
        std::string part = member.is_text() ? member.as_text() : member.str();
        part += ": ";
        if (constant) {
            if (!inside_only) parts.push_back(part + written(*first_text) + " from " + ni + " to " + nj);
            continue;
        }
        const auto place_name = [&](double x) {
            if (const std::optional<std::string> name = end_name(x)) return *name;
            return qt(x, "length") + " from " + ni;
        };
        std::vector<std::vector<bool>> consumed(at.size());
        for (std::size_t m = 0; m < at.size(); ++m) consumed[m].assign(at[m].texts.size(), false);
        std::vector<std::string> items;
        for (std::size_t m = 0; m < at.size(); ++m) {
            std::vector<std::string> singles;
            std::vector<std::string> runs;
            for (std::size_t k = 0; k < at[m].texts.size(); ++k) {
                if (consumed[m][k]) continue;
                const auto& [text, value] = at[m].texts[k];
                std::size_t last = m;
                for (bool grown = true; grown && last + 1 < at.size();) {
                    grown = false;
                    for (std::size_t k2 = 0; k2 < at[last + 1].texts.size(); ++k2)
                        if (!consumed[last + 1][k2] && *at[last + 1].texts[k2].first == *text &&
                            flat_between(at[last].x, at[last + 1].x, value)) {
                            consumed[last + 1][k2] = true;
                            ++last;
                            grown = true;
                            break;
                        }
                }
                if (last == m) {
                    singles.push_back(written(*text));
                    continue;
                }
                const std::optional<std::string> from = end_name(at[m].x), to = end_name(at[last].x);
                if (inside_only && from && to) continue;  // (a run from end to end: both in the tables)
                std::string run = written(*text) + " between ";
                if (!from && !to) {
                    run += qt(at[m].x, "length") + " and " + qt(at[last].x, "length") + " from " + ni;
                } else {
                    run += place_name(at[m].x) + " and " + place_name(at[last].x);
                }
                runs.push_back(std::move(run));
            }
            if (!singles.empty() && !(inside_only && end_name(at[m].x))) {
                std::string item;
                for (std::size_t k = 0; k < singles.size(); ++k) {
                    item += k == 0 ? "" : (k + 1 == singles.size() ? " and " : ", ");
                    item += singles[k];
                }
                items.push_back(item + " at " + place_name(at[m].x));
            }
            for (std::string& r : runs) items.push_back(std::move(r));
        }
        if (items.empty()) continue;
        for (std::size_t k = 0; k < items.size(); ++k) part += (k > 0 ? ", " : "") + items[k];
        parts.push_back(std::move(part));
    }
    const Value& unit = field_or_null(diagram, K::UNIT);
    const std::string in_unit = unit.is_text() && !unit.as_text().empty() ? " (" + unit.as_text() + ")" : "";
    std::string out;
    if (inside_only) {
        out = "The diagram marks each member's end values as the tables of Step " + core::num::integer(*end_tables_step) +
              " give them";
        if (parts.empty()) return out + ".";
        out += ", and these values inside the members" + in_unit + ": ";
    } else {
        if (parts.empty()) return {};
        out = "The diagram marks these values" + in_unit + ": ";
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += "; ";
        out += parts[k];
    }
    return out + ".";
}

std::vector<std::pair<std::string, core::Value>> isolated_diagram_scenes(const core::Value& scene) {
    std::vector<std::pair<std::string, core::Value>> out;
    const Value& diagram = field_or_null(scene, K::DIAGRAM);
    const List& entries = list_or_empty(diagram, K::MEMBERS);
    const List& member_records = list_or_empty(scene, K::MEMBERS);

    for (const Value& entry : entries) {
        const Value& member_key = field_or_null(entry, K::MEMBER);
        // The last member record with this key.
        const auto rec =
            std::find_if(member_records.rbegin(), member_records.rend(),
                         [&](const Value& m) { return field_or_null(m, K::KEY) == member_key; });
        if (rec == member_records.rend()) continue;
        const std::array<Value, 2> ends{field_or_null(*rec, K::I), field_or_null(*rec, K::J)};
        const auto at_end = [&ends](const Value& item, const char* key) {
            const Value& v = field_or_null(item, key);
            return v == ends[0] || v == ends[1];
        };

        Value copy = scene;  // a deep copy: values own their trees
        copy[K::MEMBERS] = filtered(
            member_records, [&](const Value& m) { return field_or_null(m, K::KEY) == member_key; });
        copy[K::NODES] = filtered(list_or_empty(scene, K::NODES),
                                  [&](const Value& n) { return at_end(n, K::KEY); });
        copy[K::SUPPORTS] = filtered(list_or_empty(scene, K::SUPPORTS),
                                     [&](const Value& s) { return at_end(s, K::NODE); });
        copy[K::REACTIONS] = filtered(list_or_empty(scene, K::REACTIONS),
                                      [&](const Value& r) { return at_end(r, K::NODE); });
        copy[K::LOADS] = filtered(list_or_empty(scene, K::LOADS), [&](const Value& l) {
            return field_or_null(l, K::MEMBER) == member_key || at_end(l, K::NODE);
        });
        copy[K::DIMENSIONS] = Value(List{});
        copy[K::DIAGRAM][K::MEMBERS] = filtered(
            entries, [&](const Value& e) { return field_or_null(e, K::MEMBER) == member_key; });
        out.emplace_back(member_key.is_text() ? member_key.as_text() : member_key.str(),
                         std::move(copy));
    }
    return out;
}

core::Value deformed_scene(const StructuralModel& model, const labels::Labels& labels,
                           const solver::result::AnalysisResult& result) {
    using solver::result::JointDisplacement;
    if (!result.displacements || result.displacements->empty()) return empty_deformed();
    const solver::result::Displacements& disp = *result.displacements;

    // Without a used joint there is no structure to measure (and no member
    // that could move).
    const std::vector<int>& used = model.used_node_ids();
    if (used.empty()) return empty_deformed();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, max_x = -inf, min_y = inf, max_y = -inf;
    for (int id : used) {
        const auto& node = model.node(id);
        min_x = std::min(min_x, node.x());
        max_x = std::max(max_x, node.x());
        min_y = std::min(min_y, node.y());
        max_y = std::max(max_y, node.y());
    }
    const double size = std::max({max_x - min_x, max_y - min_y, 1e-9});

    const auto displacement = [&disp](int id) {
        return disp.contains(id) ? disp.at(id) : JointDisplacement{};
    };
    constexpr int steps = 24;
    const bool truss = result.structure_type == "truss";
    // Each member's stations and its largest displacement component, made
    // from the shared, unchanging model and result alone.
    const auto& members = model.members();
    std::vector<std::pair<std::vector<Station>, double>> traced =
        parallel::in_order(members.size(), [&](std::size_t k) {
            const Member& m = members[k];
            const post::member_fields::MemberFields* f =
                result.fields.contains(m.id()) ? &result.fields.at(m.id()) : nullptr;
            const auto [L, c, s] = model.geometry(m);
            const auto& a = model.node(m.i());
            const JointDisplacement ui = displacement(m.i());
            const JointDisplacement uj = displacement(m.j());
            const bool bending = f != nullptr && f->v.has_value() && !truss;

            // A member's field that does not end where its joints moved (an
            // approximate method's forces, bent from end i, beside the joints'
            // displacements of the structure's stiffness) is drawn moved by a
            // straight line between its ends' misses, so that the members
            // meet at their joints as the displacements give them.
            double miss_vi = 0.0, miss_vj = 0.0, miss_ui = 0.0, miss_uj = 0.0;
            if (bending && L != 0.0) {
                miss_vi = (-ui.ux * s + ui.uy * c) - (*f->v)(0.0);
                miss_vj = (-uj.ux * s + uj.uy * c) - (*f->v)(L);
                if (f->u) {
                    miss_ui = (ui.ux * c + ui.uy * s) - (*f->u)(0.0);
                    miss_uj = (uj.ux * c + uj.uy * s) - (*f->u)(L);
                }
            }
            // A member that stays straight (no bending field, or no length)
            // is drawn by its two ends: stations between them would lie on
            // the line through those.
            const int count = bending ? steps : 1;
            double largest = 0.0;
            std::vector<Station> stations;
            stations.reserve(static_cast<std::size_t>(count) + 1);
            for (int n = 0; n <= count; ++n) {
                const double t = (L * n) / count;
                double gx = 0.0;
                double gy = 0.0;
                if (L == 0.0) {
                    // A member without length has no blend: it sits at end i.
                    gx = ui.ux;
                    gy = ui.uy;
                } else if (bending) {
                    const double v = (*f->v)(t) + miss_vi * (1 - t / L) + miss_vj * t / L;
                    const double ua = f->u ? (*f->u)(t) + miss_ui * (1 - t / L) + miss_uj * t / L
                                           : (ui.ux * c + ui.uy * s) * (1 - t / L) +
                                                 (uj.ux * c + uj.uy * s) * t / L;
                    gx = ua * c - v * s;
                    gy = ua * s + v * c;
                } else {
                    gx = ui.ux * (1 - t / L) + uj.ux * t / L;
                    gy = ui.uy * (1 - t / L) + uj.uy * t / L;
                }
                largest = std::max({largest, std::fabs(gx), std::fabs(gy)});
                stations.push_back({a.x() + c * t, a.y() + s * t, gx, gy});
            }
            return std::pair{std::move(stations), largest};
        });
    double umax = 0.0;
    core::OrderedMap<std::string, std::vector<Station>> stored;
    for (std::size_t k = 0; k < members.size(); ++k) {
        umax = std::max(umax, traced[k].second);
        stored.insert_or_assign(labels.m(members[k].id()), std::move(traced[k].first));
    }
    if (!(umax > 0.0)) return empty_deformed();

    const double scale = detail::magnification((0.08 * size) / umax);

    // The displaced and the straight line of each member.
    std::vector<std::pair<Value, Value>> lines =
        parallel::in_order(stored.size(), [&](std::size_t k) {
            const std::vector<Station>& stations = (stored.begin() + static_cast<std::ptrdiff_t>(k))->second;
            List curve;
            List straight;
            curve.reserve(stations.size());
            straight.reserve(stations.size());
            for (const Station& st : stations) {
                push_pair(curve, st.x0 + scale * st.gx, st.y0 + scale * st.gy);
                push_pair(straight, st.x0, st.y0);
            }
            return std::pair{Value(std::move(curve)), Value(std::move(straight))};
        });
    Map curves;
    Map base;
    curves.reserve(stored.size());
    base.reserve(stored.size());
    std::size_t k = 0;
    for (const auto& [name, stations] : stored) {
        curves.insert_or_assign(name, std::move(lines[k].first));
        base.insert_or_assign(name, std::move(lines[k].second));
        ++k;
    }
    Map points;
    points.reserve(disp.size());
    for (const auto& [id, d] : disp) {
        const auto& node = model.node(id);
        points.insert_or_assign(labels.n(id),
                                pair(node.x() + scale * d.ux, node.y() + scale * d.uy));
    }
    // Every joint is drawn and named where the shape drawn carries it (a
    // joint without a displacement stays where it stands), and moves there
    // from where it stands as the shape is animated.
    Map joints_at;
    Map joints_base;
    joints_at.reserve(used.size());
    joints_base.reserve(used.size());
    for (int id : used) {
        const auto& node = model.node(id);
        const JointDisplacement d = displacement(id);
        joints_at.insert_or_assign(labels.n(id), pair(node.x() + scale * d.ux, node.y() + scale * d.uy));
        joints_base.insert_or_assign(labels.n(id), pair(node.x(), node.y()));
    }
    return Value(Map{{K::SCALE, Value(scale)},
                     {K::POINTS, Value(std::move(points))},
                     {K::CURVES, Value(std::move(curves))},
                     {K::BASE, Value(std::move(base))},
                     {K::JOINTS_AT, Value(std::move(joints_at))},
                     {K::JOINTS_BASE, Value(std::move(joints_base))}});
}

core::Value deformed_frame(const core::Value& deformed, double t) {
    const Map& base = map_or_empty(deformed, K::BASE);
    const Map& full = map_or_empty(deformed, K::CURVES);

    Map curves;
    for (const auto& [key, points] : full) {
        if (!base.contains(key)) continue;
        const List& b = base.at(key).as_list();
        const List& f = points.as_list();
        List frame;
        for (std::size_t k = 0; k < std::min(b.size(), f.size()); ++k) {
            const double x0 = b[k].at(0).as_number();
            const double y0 = b[k].at(1).as_number();
            const double x1 = f[k].at(0).as_number();
            const double y1 = f[k].at(1).as_number();
            push_pair(frame, x0 + t * (x1 - x0), y0 + t * (y1 - y0));
        }
        curves.insert_or_assign(key, Value(std::move(frame)));
    }
    List extent;
    for (const Map* m : {&full, &base}) {
        for (const auto& [key, points] : *m) {
            for (const Value& p : points.as_list()) extent.push_back(p);
        }
    }

    Value frame = deformed;
    frame[K::CURVES] = Value(std::move(curves));
    frame[K::EXTENT] = Value(std::move(extent));
    // The joints move with their members, from where they stand.
    const Map& from = map_or_empty(deformed, K::JOINTS_BASE);
    if (!from.empty()) {
        Map joints;
        for (const auto& [key, p] : map_or_empty(deformed, K::JOINTS_AT)) {
            if (!from.contains(key)) continue;
            const Value& b = from.at(key);
            const double x0 = b.at(0).as_number(), y0 = b.at(1).as_number();
            joints.insert_or_assign(key, pair(x0 + t * (p.at(0).as_number() - x0), y0 + t * (p.at(1).as_number() - y0)));
        }
        frame[K::JOINTS_AT] = Value(std::move(joints));
    }
    return frame;
}

}  // namespace solution::scenes
