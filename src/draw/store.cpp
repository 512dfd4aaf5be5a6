#include "draw/store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "model/structure.hpp"
#include "solution/labels.hpp"

namespace draw {

namespace {

// A whole number within 1…2^53 from a file value (integer, integral real or
// decimal text).
Id read_id(const core::Value& v, const char* what) {
    std::optional<double> d;
    if (v.is_int()) {
        const auto i = v.as_int();
        if (i >= 1 && i <= MAX_ID) return i;
        throw core::ValueError(std::string("Invalid ") + what + ": out of range");
    }
    if (v.is_real()) d = v.as_real();
    if (v.is_text()) {
        if (auto i = core::num::parse_integer(v.as_text())) {
            if (*i >= 1 && *i <= MAX_ID) return *i;
        }
        throw core::ValueError(std::string("Invalid ") + what + ": " + v.as_text());
    }
    if (d && std::isfinite(*d) && std::trunc(*d) == *d && *d >= 1 && *d <= static_cast<double>(MAX_ID)) {
        return static_cast<Id>(*d);
    }
    throw core::ValueError(std::string("Invalid ") + what);
}

double read_real(const core::Value& v) {
    if (v.is_number()) return v.as_number();
    if (v.is_text()) {
        if (auto d = core::num::parse_real(v.as_text())) return *d;
    }
    throw core::ValueError("Invalid coordinate in the drawing");
}

const core::Value::List& rows_of(const core::Value& section, const char* key) {
    static const core::Value::List none;
    const core::Value* v = section.is_map() ? section.find(key) : nullptr;
    if (!v || v->is_null()) return none;
    return v->as_list();
}

long long clamp_trunc(double v) {
    constexpr double lim = 4611686018427387904.0;  // 2^62
    if (std::isnan(v)) return 0;
    return static_cast<long long>(std::clamp(v, -lim, lim));
}

}  // namespace

static_assert(MAX_DRAWN_ID == logic::MAX_MODEL_ID);

namespace {

// The whole-number ids of a list entry of a record (a cable's "nodes", a
// truss scope's "member_ids"), whatever else it holds.
void insert_listed_ids(std::set<Id>& out, const core::Value& record, const char* key) {
    const core::Value* list = record.is_map() ? record.find(key) : nullptr;
    if (list == nullptr || !list->is_list()) return;
    for (const core::Value& v : list->as_list()) {
        if (v.is_int()) out.insert(v.as_int());
        else if (v.is_real() && std::isfinite(v.as_real()) && std::trunc(v.as_real()) == v.as_real() &&
                 std::abs(v.as_real()) <= static_cast<double>(MAX_ID))
            out.insert(static_cast<Id>(v.as_real()));
    }
}

}  // namespace

Id DrawingStore::add_node_direct(double wx, double wy) {
    const Id nid = logic::take_next_id(next_node_id, MAX_DRAWN_ID, [this] {
        std::set<Id> used(sel_nodes.begin(), sel_nodes.end());
        for (const auto& n : nodes) used.insert(n.id);
        for (const auto& s : supports) used.insert(s.node);
        for (const auto& load : logic::list_loads())
            if (load->node_id) used.insert(*load->node_id);
        insert_listed_ids(used, cable, "nodes");
        insert_listed_ids(used, truss_analysis, "bearing_node_ids");
        return used;
    });
    nodes.push_back({nid, wx, wy});
    return nid;
}

Id DrawingStore::append_member_direct(double wx0, double wy0, double wx1, double wy1) {
    const Id mid = logic::take_next_id(next_member_id, MAX_DRAWN_ID, [this] {
        std::set<Id> used(sel_members.begin(), sel_members.end());
        for (const auto& m : members) used.insert(m.id);
        for (const auto& [id, role] : member_roles) used.insert(id);
        for (const auto& [id, release] : member_releases) used.insert(id);
        const auto& stores = logic::stores();
        for (const auto& [id, section] : stores.member_section) used.insert(id);
        for (const auto& [id, material] : stores.member_material) used.insert(id);
        for (const auto& load : logic::list_loads())
            if (load->member_id) used.insert(*load->member_id);
        insert_listed_ids(used, truss_analysis, "member_ids");
        return used;
    });
    members.push_back({mid, wx0, wy0, wx1, wy1});
    return mid;
}

core::Value DrawingStore::to_saved() const {
    core::Value::Map out;
    core::Value::List n, m, s;
    for (const auto& r : nodes) n.push_back(core::Value::List{r.id, r.x, r.y});
    for (const auto& r : members) m.push_back(core::Value::List{r.id, r.x0, r.y0, r.x1, r.y1});
    for (const auto& r : supports) s.push_back(core::Value::List{r.node, r.type, r.angle});
    core::Value::Map rel, roles;
    for (const auto& [id, r] : member_releases) {
        core::Value::Map rec;
        rec["i"] = r.i;
        rec["j"] = r.j;
        rel[core::num::integer(id)] = std::move(rec);
    }
    for (const auto& [id, role] : member_roles) roles[core::num::integer(id)] = role;
    out["nodes"] = std::move(n);
    out["members"] = std::move(m);
    out["supports"] = std::move(s);
    out["member_releases"] = std::move(rel);
    out["member_roles"] = std::move(roles);
    out["truss_analysis"] = truss_analysis;
    out["cable"] = cable;
    out["next_node_id"] = next_node_id;
    out["next_member_id"] = next_member_id;
    out["structure_type"] = structure_type_or_default();
    return core::Value(std::move(out));
}

DrawingStore DrawingStore::from_saved(const core::Value& section) {
    DrawingStore dg;
    for (const auto& row : rows_of(section, "nodes")) {
        if (!row.is_list() || row.size() < 3) throw core::ValueError("Invalid joint row in the drawing");
        dg.nodes.push_back({read_id(row[0], "joint id"), read_real(row[1]), read_real(row[2])});
    }
    for (const auto& row : rows_of(section, "members")) {
        if (!row.is_list() || row.size() < 5) throw core::ValueError("Invalid member row in the drawing");
        dg.members.push_back({read_id(row[0], "member id"), read_real(row[1]), read_real(row[2]),
                              read_real(row[3]), read_real(row[4])});
    }
    for (const auto& row : rows_of(section, "supports")) {
        if (!row.is_list() || row.size() < 3) throw core::ValueError("Invalid support row in the drawing");
        dg.supports.push_back({read_id(row[0], "joint id"), row[1].str(), read_real(row[2])});
    }
    auto read_map = [&](const char* key, auto fn) {
        const core::Value* v = section.is_map() ? section.find(key) : nullptr;
        if (!v || v->is_null()) return;
        for (const auto& [k, val] : v->as_map()) fn(read_id(core::Value(k), "member id"), val);
    };
    read_map("member_releases", [&](Id id, const core::Value& rec) {
        if (!rec.is_map()) return;
        auto flag = [&](const char* a, const char* b) {
            if (const auto* f = rec.find(a)) return f->is_number() ? f->as_number() != 0 : f->is_bool() && f->as_bool();
            if (const auto* f = rec.find(b)) return f->is_number() ? f->as_number() != 0 : f->is_bool() && f->as_bool();
            return false;
        };
        dg.member_releases[id] = {flag("i", "start"), flag("j", "end")};
    });
    read_map("member_roles", [&](Id id, const core::Value& role) { dg.member_roles[id] = role.str(); });
    if (const auto* t = section.find("truss_analysis")) dg.truss_analysis = *t;
    if (const auto* c = section.find("cable")) dg.cable = *c;
    auto counter = [&](const char* key, Id fallback) {
        const core::Value* v = section.find(key);
        if (!v || v->is_null() || (v->is_number() && v->as_number() == 0)) return fallback;
        return read_id(*v, key);
    };
    Id max_n = 0, max_m = 0;
    for (const auto& r : dg.nodes) max_n = std::max(max_n, r.id);
    for (const auto& r : dg.members) max_m = std::max(max_m, r.id);
    // A counter at or below an id in use would hand that id out again: it
    // starts above the largest one.
    dg.next_node_id = std::max(counter("next_node_id", max_n + 1), max_n + 1);
    dg.next_member_id = std::max(counter("next_member_id", max_m + 1), max_m + 1);
    if (const auto* st = section.find("structure_type"); st && st->is_text()) dg.structure_type = st->as_text();
    return dg;
}

CanvasInt to_canvas(const ViewState& view, double wx, double wy) {
    return {clamp_trunc(wx * view.zoom - view.origin[0]), clamp_trunc(wy * view.zoom - view.origin[1])};
}

std::array<double, 2> canvas_midpoint(const CanvasInt& a, const CanvasInt& b) {
    return {(double(a[0]) + double(b[0])) / 2.0, (double(a[1]) + double(b[1])) / 2.0};
}

std::array<double, 2> canvas_step(const CanvasInt& a, const CanvasInt& b) {
    return {double(b[0]) - double(a[0]), double(b[1]) - double(a[1])};
}

std::array<double, 2> to_world(const ViewState& view, double cx, double cy) {
    return {(cx + view.origin[0]) / view.zoom, (cy + view.origin[1]) / view.zoom};
}

int grid_step(const ViewState& view) { return view.grid_step > 0 ? view.grid_step : 25; }

CanvasInt snap_origin(const ViewState& view, std::optional<std::array<int, 2>> canvas_size) {
    const double w = canvas_size ? (*canvas_size)[0] / 2 : 200;
    const double h = canvas_size ? (*canvas_size)[1] / 2 : 120;
    const double step = grid_step(view);
    const double ox = std::nearbyint((w + view.origin[0]) / step) * step - view.origin[0];
    const double oy = std::nearbyint((h + view.origin[1]) / step) * step - view.origin[1];
    return {clamp_trunc(ox), clamp_trunc(oy)};
}

bool same_point(double x0, double y0, double x1, double y1, double eps) {
    return std::fabs(x0 - x1) <= eps && std::fabs(y0 - y1) <= eps;
}

double pick_tolerance(double zoom) {
    if (!std::isfinite(zoom)) return 0.01;
    return 6.0 / std::max(1e-4, zoom);
}

std::optional<NodeRow> node_at_world(const DrawingStore& dg, double wx, double wy, double tol_w) {
    std::optional<NodeRow> best;
    double best_d2 = 0.0;
    const double tol2 = tol_w * tol_w;
    for (const auto& n : dg.nodes) {
        const double dx = n.x - wx, dy = n.y - wy, d2 = dx * dx + dy * dy;
        if (d2 <= tol2 && (!best || d2 < best_d2)) {
            best = n;
            best_d2 = d2;
        }
    }
    return best;
}

SegmentHit point_on_segment_world(double ax, double ay, double bx, double by, double px, double py,
                                  double tol_w) {
    const double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    const double L2 = vx * vx + vy * vy;
    if (L2 <= 1e-12) return {};
    SegmentHit r;
    r.t = (wx * vx + wy * vy) / L2;
    r.px = ax + r.t * vx;
    r.py = ay + r.t * vy;
    const double d2 = (px - r.px) * (px - r.px) + (py - r.py) * (py - r.py);
    r.hit = d2 <= tol_w * tol_w && r.t > 1e-6 && r.t < 0.999999;
    return r;
}

bool segments_collinear_overlap(double ax, double ay, double bx, double by, double cx, double cy,
                                double dx, double dy) {
    const double ux = bx - ax, uy = by - ay, LU2 = ux * ux + uy * uy;
    if (LU2 <= 1e-12) return false;
    for (const auto& p : {std::array<double, 2>{cx, cy}, std::array<double, 2>{dx, dy}}) {
        const double cross = (p[0] - ax) * uy - (p[1] - ay) * ux;
        if (cross * cross > 1e-18 * LU2 * LU2) return false;
    }
    const double tc = ((cx - ax) * ux + (cy - ay) * uy) / LU2;
    const double td = ((dx - ax) * ux + (dy - ay) * uy) / LU2;
    const double lo = std::max(std::min(tc, td), 0.0);
    const double hi = std::min(std::max(tc, td), 1.0);
    return hi - lo > 0.0;
}

bool member_overlaps_existing(const DrawingStore& dg, double wx0, double wy0, double wx1, double wy1) {
    if (std::hypot(wx1 - wx0, wy1 - wy0) <= 1e-9) return true;
    for (const auto& m : dg.members) {
        if (same_point(wx0, wy0, m.x0, m.y0) && same_point(wx1, wy1, m.x1, m.y1)) return true;
        if (same_point(wx0, wy0, m.x1, m.y1) && same_point(wx1, wy1, m.x0, m.y0)) return true;
        if (segments_collinear_overlap(m.x0, m.y0, m.x1, m.y1, wx0, wy0, wx1, wy1)) return true;
    }
    return false;
}

SplitResult split_members_at_point(DrawingStore& dg, double wx, double wy, double tol_w) {
    SplitResult res;
    for (const auto& m : dg.members) {
        if (point_on_segment_world(m.x0, m.y0, m.x1, m.y1, wx, wy, tol_w).hit) res.removed.push_back(m);
    }
    if (res.removed.empty()) return res;
    std::set<Id> cut;
    for (const auto& m : res.removed) cut.insert(m.id);
    std::vector<MemberRow> kept;
    for (const auto& m : dg.members) {
        if (!cut.count(m.id)) kept.push_back(m);
    }
    dg.members = std::move(kept);
    for (const auto& m : res.removed) {
        const Id a = dg.append_member_direct(m.x0, m.y0, wx, wy);
        const Id b = dg.append_member_direct(wx, wy, m.x1, m.y1);
        res.created.push_back({a, b});
        if (auto it = dg.member_roles.find(m.id); it != dg.member_roles.end()) {
            const std::string role = it->second;
            dg.member_roles.erase(it);
            if (!role.empty()) {
                dg.member_roles[a] = role;
                dg.member_roles[b] = role;
            }
        }
        if (auto it = dg.member_releases.find(m.id); it != dg.member_releases.end()) {
            const Release rel = it->second;
            dg.member_releases.erase(it);
            if (rel.i) dg.member_releases[a] = {true, false};
            if (rel.j) {
                Release r = dg.member_releases.count(b) ? dg.member_releases[b] : Release{};
                r.j = true;
                dg.member_releases[b] = r;
            }
        }
    }
    return res;
}

// ---- joints by position --------------------------------------------------

namespace {
// Cells are 2·tol wide, so a point within tol of a joint lies in the joint's
// cell or a neighbouring one.  Cell numbers are kept below 2^50, where the
// quotient's rounding moves a point by less than an eighth of a cell; the
// rare joint farther out is looked up by a scan of its own.
constexpr double CELL_LIMIT = 1125899906842624.0;  // 2^50
}  // namespace

JointIndex::JointIndex(const std::vector<NodeRow>& nodes, double tol)
    : nodes_(nodes), tol_(tol), cell_(2.0 * tol) {
    cells_.reserve(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const double x = nodes[k].x, y = nodes[k].y;
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double qx = std::floor(x / cell_), qy = std::floor(y / cell_);
        if (std::fabs(qx) < CELL_LIMIT && std::fabs(qy) < CELL_LIMIT) {
            cells_.push_back({static_cast<std::int64_t>(qx), static_cast<std::int64_t>(qy), k});
        } else {
            far_.push_back(k);
        }
    }
    std::sort(cells_.begin(), cells_.end());
}

bool JointIndex::matches(std::size_t row, double x, double y) const {
    const NodeRow& n = nodes_[row];
    return std::fabs(n.x - x) < tol_ && std::fabs(n.y - y) < tol_;
}

std::optional<std::size_t> JointIndex::row_at(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !(tol_ > 0.0)) return std::nullopt;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    const double qx = std::floor(x / cell_), qy = std::floor(y / cell_);
    const bool near_cells = std::fabs(qx) < CELL_LIMIT + 2.0 && std::fabs(qy) < CELL_LIMIT + 2.0;
    if (near_cells) {
        const auto cx = static_cast<std::int64_t>(qx), cy = static_cast<std::int64_t>(qy);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const Cell first{cx + dx, cy + dy, 0};
                for (auto it = std::lower_bound(cells_.begin(), cells_.end(), first);
                     it != cells_.end() && it->cx == first.cx && it->cy == first.cy && it->row < best; ++it) {
                    if (matches(it->row, x, y)) {
                        best = it->row;
                        break;
                    }
                }
            }
        }
    }
    if (std::fabs(qx) >= CELL_LIMIT - 2.0 || std::fabs(qy) >= CELL_LIMIT - 2.0) {
        for (std::size_t row : far_) {
            if (row >= best) break;
            if (matches(row, x, y)) {
                best = row;
                break;
            }
        }
    }
    if (best == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return best;
}

std::optional<Id> JointIndex::id_at(double x, double y) const {
    const auto row = row_at(x, y);
    if (!row) return std::nullopt;
    return nodes_[*row].id;
}

std::optional<LetterLabels> make_letter_labels(const DrawingStore& dg) {
    try {
        auto small = [](Id id) { return id >= 1 && id <= std::numeric_limits<int>::max(); };
        const JointIndex joints(dg.nodes, 1e-6);
        auto node_at = [&](double x, double y) { return joints.id_at(x, y); };
        std::vector<model::structure::Node> nodes;
        std::vector<model::structure::Member> members;
        std::vector<model::structure::Support> supports;
        std::set<Id> node_ids;
        for (const auto& n : dg.nodes) {
            if (!small(n.id)) return std::nullopt;
            nodes.emplace_back(static_cast<int>(n.id), n.x, -n.y);
            node_ids.insert(n.id);
        }
        for (const auto& m : dg.members) {
            const auto i = node_at(m.x0, m.y0), j = node_at(m.x1, m.y1);
            if (!i || !j || *i == *j || !small(m.id)) continue;
            members.emplace_back(static_cast<int>(m.id), static_cast<int>(*i), static_cast<int>(*j));
        }
        std::set<Id> supported;
        for (const auto& s : dg.supports) supported.insert(s.node);
        for (Id id : supported) {
            if (node_ids.count(id)) supports.emplace_back(static_cast<int>(id), "pin");
        }
        const model::structure::StructuralModel model(std::move(nodes), std::move(members), std::move(supports));
        const auto labels = solution::labels::make_labels(model);
        LetterLabels out;
        for (const auto& [id, text] : labels.node) out.node[id] = text;
        for (const auto& [id, text] : labels.member) out.member[id] = text;
        // A joint no member reaches yet takes the next letters, after every
        // joint the worked solution letters, so those keep theirs: ordered
        // by x, then y, as the solution orders its joints.
        std::vector<const NodeRow*> loose;
        for (const auto& n : dg.nodes) {
            if (!out.node.count(n.id)) loose.push_back(&n);
        }
        std::stable_sort(loose.begin(), loose.end(), [](const NodeRow* a, const NodeRow* b) {
            const double ax = core::num::round_to(a->x, 9), bx = core::num::round_to(b->x, 9);
            if (ax != bx) return ax < bx;
            return core::num::round_to(-a->y, 9) < core::num::round_to(-b->y, 9);
        });
        std::int64_t next = static_cast<std::int64_t>(labels.node.size());
        for (const NodeRow* n : loose) out.node[n->id] = solution::labels::letters(next++);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const std::optional<LetterLabels>& LetterLabelCache::get(const DrawingStore& dg) {
    Key key{dg.nodes, dg.members, {}};
    std::set<Id> supported;
    for (const auto& s : dg.supports) supported.insert(s.node);
    key.supported.assign(supported.begin(), supported.end());
    if (!key_ || !(*key_ == key)) {
        value_ = make_letter_labels(dg);
        key_ = std::move(key);
    }
    return value_;
}

namespace {

std::optional<std::string> lookup(const std::optional<LetterLabels>& letters, bool joint, Id id) {
    if (!letters) return std::nullopt;
    const auto& names = joint ? letters->node : letters->member;
    const auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// A positive id after the prefix letter ("M12" -> 12), any case.
std::optional<Id> prefixed_id(std::string_view text, char prefix) {
    if (text.size() < 2 || (text[0] != prefix && text[0] != prefix - 'A' + 'a')) return std::nullopt;
    const std::string_view digits = text.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto value = core::num::parse_integer(digits);
    if (!value || *value < 1 || *value > MAX_ID) return std::nullopt;
    return static_cast<Id>(*value);
}

std::string trimmed_upper(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    std::string out(text.substr(a, b - a));
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::optional<Id> find_name(const std::optional<LetterLabels>& letters, bool joint, std::string name) {
    if (!letters || name.empty()) return std::nullopt;
    // The dash between two joint names typed as a hyphen: "A-AF" for A–AF.
    if (!joint) {
        for (std::size_t at = name.find('-'); at != std::string::npos; at = name.find('-', at + 3))
            name.replace(at, 1, "\u2013");
    }
    const auto& names = joint ? letters->node : letters->member;
    for (const auto& [id, text] : names) {
        if (text == name) return id;
    }
    // A repeated member's subscript typed as a plain digit: "AB2" for AB₂.
    if (!joint && name.size() >= 2 && name.back() >= '2' && name.back() <= '9') {
        const std::string sub = name.substr(0, name.size() - 1) + "\xE2\x82" +
                                std::string(1, static_cast<char>(0x80 + (name.back() - '0')));
        for (const auto& [id, text] : names) {
            if (text == sub) return id;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string Names::joint(Id node_id) const {
    return lookup(letters, true, node_id).value_or("N" + core::num::integer(node_id));
}

std::string Names::member(Id member_id) const {
    return lookup(letters, false, member_id).value_or("M" + core::num::integer(member_id));
}

std::string Names::joint_with_id(Id node_id) const {
    const std::string id = "N" + core::num::integer(node_id);
    const auto letter = lookup(letters, true, node_id);
    return letter ? *letter + " (" + id + ")" : id;
}

std::string Names::member_with_id(Id member_id) const {
    const std::string id = "M" + core::num::integer(member_id);
    const auto name = lookup(letters, false, member_id);
    return name ? *name + " (" + id + ")" : id;
}

std::string Names::target(std::string_view stored) const {
    const std::string text = trimmed_upper(stored);
    if (const auto m = prefixed_id(text, 'M')) return member(*m);
    if (const auto n = prefixed_id(text, 'N')) return joint(*n);
    return std::string(stored);
}

std::optional<Id> Names::member_id(std::string_view typed) const {
    const std::string text = trimmed_upper(typed);
    if (const auto id = prefixed_id(text, 'M')) return id;
    return find_name(letters, false, text);
}

std::optional<Id> Names::joint_id(std::string_view typed) const {
    const std::string text = trimmed_upper(typed);
    if (const auto id = prefixed_id(text, 'N')) return id;
    return find_name(letters, true, text);
}

std::string spoken_list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string format_length(const std::string& units, double length_m) {
    if (units == "EN") return core::num::fixed(length_m * 3.280839895, 3) + " ft";
    return core::num::fixed(length_m, 3) + " m";
}

}  // namespace draw
