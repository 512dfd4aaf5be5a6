// The storey drift of a frame's displacement section: the levels, each
// floor's sideways displacement and the drift of each storey.
#include "solution/post_sections_internal.hpp"

namespace solution::post_sections::internal {

namespace {

// Whether a support lets its joint move sideways: it has no horizontal
// reaction and no reaction along the horizontal (a roller, level or on an
// incline, or a pin whose horizontal reaction is released).
bool slides(const model::structure::Support& sp) {
    for (const std::string& c : sp.components()) {
        if (c == "Rx") return false;
        if (c == "Rn" && std::abs(std::sin(sp.angle_deg() * std::numbers::pi / 180.0)) <= 1e-9) return false;
    }
    return true;
}

// A column of a storey: a vertical member from the level below to the
// level, its foot and its top, and whether its foot slides on its support.
struct Column {
    int member, foot, top;
    bool sliding;
};

}  // namespace

std::optional<schema::Step> storey_drift_step(builder::Ctx& ctx, const solver::result::Displacements& disp,
                                              bool real, const std::function<std::string(double)>& trans,
                                              const std::function<std::string(const std::string&)>& over) {
    const std::vector<int>& used = ctx.model.used_node_ids();
    const auto on = [&](int id, double level) { return std::abs(ctx.model.node(id).y() - level) < 1e-6; };
    const auto sliding = [&](int id) {
        const auto sp = ctx.model.support_at(id);
        return sp.has_value() && slides(*sp);
    };
    // A storey's drift is taken floor to floor: a level is the height of a
    // support (the base), of a horizontal member (a floor) or of a joint on
    // a vertical line of columns alone (a floor of a stick model).  The
    // joints of a sloping rafter or a brace stand at no floor, so they make
    // no level of their own.
    std::set<double> levels;
    for (const int id : used) {
        core::cancel::check();
        bool floor = ctx.model.support_at(id).has_value();
        bool columns_only = true;
        for (const auto& m : ctx.model.members_at(id)) {
            const auto g = ctx.model.geometry(m);
            const bool horizontal = std::abs(g.s) <= 1e-9;
            const bool vertical = std::abs(g.c) <= 1e-9;
            if (horizontal && m.role() != "truss") floor = true;
            if (!vertical) columns_only = false;
        }
        if (floor || columns_only) levels.insert(core::num::round_to(ctx.model.node(id).y(), 6));
    }
    // Each storey: its level, its floor's mean sideways displacement, the
    // drift and the floor below's (the base's for the first); its columns
    // where they sway apart.
    struct Storey {
        double level, mean, drift, below;
        bool chained;                   // the floor below is the storey before's
        bool apart = false;             // its columns sway by other than its drift
        std::vector<Column> columns{};  // the columns that reach its level from below
    };
    std::vector<Storey> storeys;
    std::optional<double> below;
    std::optional<double> below_level;
    bool chained = false;
    bool below_held = false;  // the level below is a base whose sliding supports are left out
    bool left_out = false;    // a sliding support was left out of a base's displacement
    // The joints of each level, and the columns (vertical members) by the
    // level of their tops, found once.
    const auto key = [&](int id) { return core::num::round_to(ctx.model.node(id).y(), 6); };
    std::map<double, std::vector<int>> joints_at;
    for (const int id : used) joints_at[key(id)].push_back(id);
    std::map<double, std::vector<Column>> columns_to;
    for (const auto& m : ctx.model.members()) {
        if (std::abs(ctx.model.geometry(m).c) > 1e-9) continue;
        const bool up = ctx.model.node(m.j()).y() > ctx.model.node(m.i()).y();
        const int top = up ? m.j() : m.i();
        const int foot = up ? m.i() : m.j();
        columns_to[key(top)].push_back({m.id(), foot, top, sliding(foot)});
    }
    const std::vector<int> none;
    const std::vector<Column> no_columns;
    const auto ux = [&](int id) { return disp.contains(id) ? disp.at(id).ux : 0.0; };
    for (const double level : levels) {
        core::cancel::check();
        // A level of supports alone is a base, however high it stands:
        // bases at two heights make no storey between them, and a floor
        // above them is measured from the higher.
        bool base = true;
        bool standing = false;  // a support at the level holds its joint sideways
        const auto found = joints_at.find(level);
        const std::vector<int>& here = found == joints_at.end() ? none : found->second;
        for (const int id : here) {
            if (!on(id, level) || !disp.contains(id)) continue;
            if (!ctx.model.support_at(id).has_value()) base = false;
            else if (!sliding(id)) standing = true;
        }
        // At a base a support that slides is no part of what stands still:
        // the base's displacement is that of the supports that hold.
        double sum = 0.0;
        int count = 0;
        for (const int id : here) {
            if (!on(id, level) || !disp.contains(id)) continue;
            if (base && standing && sliding(id)) {
                left_out = true;
                continue;
            }
            sum += ux(id);
            ++count;
        }
        if (count == 0) continue;
        const double mean = sum / count;
        if (below && !base) {
            const double size = std::max(std::abs(mean), std::abs(*below));
            Storey st{level, numbers::clean_beside(mean, size), numbers::clean_beside(mean - *below, size), *below,
                      chained};
            // The columns that reach the level from below: where one whose
            // foot stands still with the level below, or moves with it,
            // sways by other than the printed drift (a floor that shortens,
            // a foot that slides), each column's own drift is given.
            const double factor = units::quantity(real ? "deflection" : "rigidity_length").factor;
            const std::string shown = trans(st.drift);
            const double half = numbers::read_back(shown.substr(0, shown.find('/'))).half_unit;
            std::vector<Column> cols;
            bool apart = false;
            const auto reaching = columns_to.find(level);
            for (const Column& c : reaching == columns_to.end() ? no_columns : reaching->second) {
                if (!on(c.top, level) || ctx.model.node(c.foot).y() > *below_level + 1e-6) continue;
                const bool described = on(c.foot, *below_level) && !(c.sliding && below_held);
                const double off = (ux(c.top) - ux(c.foot) - st.drift) * factor;
                if (described && std::abs(off) > half * (1.0 + 1e-9)) apart = true;
                cols.push_back(c);
            }
            st.apart = apart;
            st.columns = std::move(cols);
            chained = true;
            storeys.push_back(std::move(st));
        } else {
            chained = false;
        }
        below = mean;
        below_level = level;
        below_held = base && standing;
    }
    if (storeys.empty()) return std::nullopt;

    // A level reads as its height above the base, the lowest support (the
    // lowest level where nothing is supported), wherever the drawing placed
    // the structure.
    double base = *levels.begin();
    bool supported = false;
    for (const int id : used) {
        if (!ctx.model.support_at(id).has_value()) continue;
        const double y = core::num::round_to(ctx.model.node(id).y(), 6);
        base = supported ? std::min(base, y) : y;
        supported = true;
    }
    // Where the columns of some storey sway apart, every storey is given
    // column by column: each column's top, its foot and its drift.
    const bool by_column = std::any_of(storeys.begin(), storeys.end(), [](const Storey& st) { return st.apart; });
    // A reader takes each drift as the printed displacement less the
    // printed one below it: the displacements carry the figures from which
    // the printed drifts follow.  x holds the printed displacements; each
    // row of the table is x[top] − x[foot], or x[top] less the constant
    // displacement of a base that the table does not print.
    const double factor = units::quantity(real ? "deflection" : "rigidity_length").factor;
    struct Line {
        std::string level, column;
        std::size_t top;
        std::optional<std::size_t> foot;
        double constant, drift;
    };
    std::vector<double> x;
    std::vector<Line> lines;
    std::optional<std::size_t> last_mean;
    for (const Storey& st : storeys) {
        if (!by_column || st.columns.empty()) {
            Line line{"", EM_DASH, x.size(), std::nullopt, 0.0, st.drift};
            x.push_back(st.mean * factor);
            if (by_column) {
                line.foot = x.size();
                x.push_back(st.below * factor);
            } else if (st.chained && last_mean) {
                line.foot = last_mean;
            } else {
                line.constant = st.below * factor;
            }
            last_mean = line.top;
            line.level = cell(st.level - base, "length");
            lines.push_back(std::move(line));
            continue;
        }
        for (const Column& c : st.columns) {
            const double top = ux(c.top);
            const double foot = ux(c.foot);
            const double size = std::max(std::abs(top), std::abs(foot));
            Line line{cell(st.level - base, "length"), ctx.labels.m(c.member), x.size(), x.size() + 1, 0.0,
                      numbers::clean_beside(top - foot, size)};
            x.push_back(numbers::clean_beside(top, size) * factor);
            x.push_back(numbers::clean_beside(foot, size) * factor);
            lines.push_back(std::move(line));
        }
    }
    // Each row reaches one or two of the displacements: its forms are kept
    // by their terms alone (a large frame has thousands of storeys'
    // columns, whose rows written out in full would hold millions of
    // zeros).
    std::vector<numbers::SparseForm> a(lines.size());
    std::vector<double> constant(lines.size(), 0.0), target, half;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        a[r].emplace_back(lines[r].top, 1.0);
        if (lines[r].foot) a[r].emplace_back(*lines[r].foot, -1.0);
        std::sort(a[r].begin(), a[r].end());
        constant[r] = -lines[r].constant;
        const std::string shown = trans(lines[r].drift);
        const numbers::ReadBack printed = numbers::read_back(shown.substr(0, shown.find('/')));
        target.push_back(printed.value);
        half.push_back(printed.half_unit);
    }
    // The displacements are a column written alike (numbers::column_text).
    const auto written = [&](int d) { return numbers::column_text(x, 3, d); };
    const int least = real ? 1 : numbers::TABLE_DIGITS;
    const int digits = numbers::substitution_digits(
        a, x.size(), constant,
        [&](int d) {
            std::vector<double> values;
            for (const std::string& t : written(d)) values.push_back(numbers::read_back(t).value);
            return values;
        },
        target, half, least);
    const std::vector<std::string> shown = written(digits);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const Line& line = lines[r];
        std::vector<std::string> row{line.level};
        if (by_column) row.push_back(line.column);
        row.push_back(over(shown[line.top]));
        if (by_column) row.push_back(over(shown[*line.foot]));
        row.push_back(trans(line.drift));
        rows.push_back(std::move(row));
    }
    schema::Step step;
    step.title = "Story drift";
    step.explanation = "Story drift = horizontal displacement of a floor minus that of the floor below.";
    if (left_out) {
        step.explanation +=
            " A column foot that slides on its support does not stand still with the base, so it is left out of "
            "the base's displacement.";
    }
    const std::string len = real ? "deflection" : "length";
    std::vector<std::string> columns{column("Level y", "length")};
    if (by_column) {
        step.explanation +=
            " The columns of a story sway by different amounts (a floor that shortens, a column foot that "
            "slides), so each column's drift is given: the displacement of its top minus that of its foot.";
        columns.emplace_back("Column");
        columns.push_back(column("u\u2093 top", len));
        columns.push_back(column("u\u2093 foot", len));
    } else {
        columns.push_back(column("u\u2093", len));
    }
    columns.push_back(column("Drift", len));
    step.table = make_table(columns, rows, "Story drift.");
    return step;
}

}  // namespace solution::post_sections::internal
