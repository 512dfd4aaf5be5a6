// The method dialog's tables and the arithmetic and texts of the method and
// classification dialogs.  Nothing here touches Tk, so all of it is tested
// without a display.
#include "ui_tk/method_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/numtext.hpp"
#include "solution/labels.hpp"
#include "solution/stiffness_gap.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/deflection.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/truss.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk::method_dialog {

using engine::types::Classification;
using engine::types::Determinacy;
using engine::types::MethodOption;
using engine::types::MethodState;

static_assert(BG == SURFACE, "the method dialog's rows stand on the shell's surface");

const std::map<MethodState, std::string> BADGE = {
    {MethodState::RECOMMENDED, "#15803d"},
    {MethodState::NEEDS_DATA, "#92400e"},
    {MethodState::NOT_APPLICABLE, "#64748b"},
};

const std::map<MethodState, std::string> BADGE_TEXT = {
    {MethodState::RECOMMENDED, "RECOMMENDED"},
    {MethodState::NEEDS_DATA, "NEEDS DATA"},
    {MethodState::NOT_APPLICABLE, "NOT APPLICABLE"},
};

const std::set<std::string> ADVANCED = {"flexibility_matrix",   "kani",
                                        "castigliano",          "equilibrium_matrix",
                                        "tension_coefficients", "direct_stiffness"};

const std::set<std::string> DISPLACEMENT = {"slope_deflection", "moment_distribution", "kani", "direct_stiffness"};

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string integer_text(long long value) { return core::num::integer(value); }

}  // namespace

std::string badge_label(MethodState state) {
    auto it = BADGE_TEXT.find(state);
    if (it == BADGE_TEXT.end() || it->second.empty()) return {};
    std::string out;
    out.reserve(it->second.size());
    for (char c : it->second) out.push_back(lower(c));
    out[0] = upper(out[0]);
    return out;
}


std::pair<int, int> bounded_method_dialog_size(long long screen_width, long long screen_height,
                                               long long requested_height) {
    const long long avail_w = std::max<long long>(320, screen_width - 48);
    const long long avail_h = std::max<long long>(300, screen_height - 96);
    const long long width = std::min<long long>(720, avail_w);
    const long long height = std::min(std::max<long long>(420, requested_height), avail_h);
    return {static_cast<int>(width), static_cast<int>(height)};
}

std::pair<int, int> method_dialog_position(long long screen_width, long long screen_height, long long ox,
                                           long long oy, long long ow, long long oh, int width, int height) {
    const auto [cx, cy] = ui_tk::detail::centred_position(ox, oy, ow, oh, width, height, false);
    const auto keep = [](long long at, long long size, long long screen, long long margin) {
        const long long lo = std::min(margin, std::max(0LL, (screen - size) / 2));
        const long long hi = std::max(lo, screen - lo - size);
        return static_cast<int>(std::clamp(at, lo, hi));
    };
    return {keep(cx, width, screen_width, 24), keep(cy, height, screen_height, 48)};
}

int method_dialog_wrap_width(int dialog_width) { return std::max(260, dialog_width - 110); }

std::string_view constant_stiffness_note(std::string_view stype) {
    return stype == "truss" ? CONSTANT_EA_NOTE : CONSTANT_EI_NOTE;
}

std::string constant_stiffness_note(const model::structure::StructuralModel& model, std::string_view stype) {
    const bool truss = stype == "truss";
    const solution::StiffnessGap gap = solution::stiffness_gap(model, solution::labels::make_labels(model), truss);
    // (With sections but no material the clause says that E alone is missing.)
    if (!gap.assigned && (truss || !solver::deflection::relative_rigidity(model)))
        return std::string(constant_stiffness_note(stype));
    return gap.clause + ": the deflection will be shown in terms of " + (truss ? "EA." : "EI.");
}

std::string static_condition(const Determinacy& determinacy) {
    const long long degree = determinacy.degree();
    if (degree == 0) return "Statically determinate";
    if (degree > 0) return "Statically indeterminate (degree " + integer_text(degree) + ")";
    return "Too few supports or members (" + integer_text(-degree) + " short)";
}

std::string method_dialog_subtitle(const Classification& cls) {
    const std::string dot = " \u00b7 ";
    return title_case(cls.structure_type()) + dot + cls.configuration() + dot + cls.stability() + dot +
           static_condition(cls.determinacy());
}

std::vector<std::pair<std::string, std::string>> classification_facts(const Classification& cls) {
    const Determinacy& d = cls.determinacy();
    return {
        {"Structure type", title_case(cls.structure_type())},
        {"Configuration", cls.configuration()},
        {"Stability", cls.stability()},
        {"Static condition", static_condition(d)},
        {"Determinacy", d.formula()},
        {"Internal hinges", d.h() == 0 ? std::string("None") : integer_text(d.h())},
    };
}

std::string_view stability_colour(std::string_view stability) {
    if (stability == "Stable") return SUCCESS;
    if (stability == "Unstable") return ERROR;
    if (stability == "Potential mechanism") return WARNING;
    return INK;
}

std::string preselected_primary(const Classification& cls, const std::optional<std::string>& last_primary) {
    const std::vector<MethodOption> primary = cls.options("primary");
    if (last_primary) {
        for (const char* category : {"primary", "approximate"}) {
            for (const MethodOption& o : cls.options(category)) {
                if (o.code() == *last_primary && o.selectable()) return o.code();
            }
        }
    }
    if (auto rec = cls.recommended("primary")) return rec->code();
    if (!primary.empty()) return primary.front().code();
    return {};
}

std::string preselected_primary(const Classification& cls, const std::optional<std::string>& last_primary,
                                const std::function<bool(std::string_view code)>& slow) {
    const std::string plain = preselected_primary(cls, last_primary);
    if (!slow || plain.empty()) return plain;
    const auto recommended = cls.recommended("primary");
    if (!recommended || plain != recommended->code() || !slow(plain)) return plain;
    // The last choice, when it decided, is the recommended method too: kept.
    if (last_primary && *last_primary == plain) return plain;
    const std::vector<MethodOption> primary = cls.options("primary");
    for (const MethodOption& o : primary) {
        if (o.code() == "direct_stiffness" && o.selectable() && !slow(o.code())) return o.code();
    }
    for (const MethodOption& o : primary) {
        if (o.selectable() && !slow(o.code())) return o.code();
    }
    return plain;
}

std::vector<MethodOption> deflection_options(const Classification& cls, std::string_view primary) {
    std::vector<MethodOption> offers;
    for (const MethodOption& o : cls.options("deflection")) {
        if (o.code() != FROM_DISPLACEMENT) offers.push_back(o);
    }
    if (DISPLACEMENT.contains(std::string(primary))) {
        for (const MethodOption& o : cls.options("deflection")) {
            if (o.code() == FROM_DISPLACEMENT) {
                offers.insert(offers.begin(), o);
                break;
            }
        }
    }
    return offers;
}

std::vector<MethodOption> deflection_rows(const Classification& cls) {
    std::vector<MethodOption> rows;
    for (const MethodOption& o : cls.options("deflection")) {
        if (o.code() == FROM_DISPLACEMENT) rows.insert(rows.begin(), o);
        else rows.push_back(o);
    }
    return rows;
}

std::string settled_deflection(const std::vector<MethodOption>& offers, std::string_view current) {
    for (const MethodOption& o : offers) {
        if (o.code() == current) return o.code();
    }
    return offers.empty() ? std::string() : offers.front().code();
}

detail::DeflectionEstimateFn& detail::deflection_estimate_seam() {
    static DeflectionEstimateFn seam;
    return seam;
}

std::optional<double> slow_deflection_seconds(const model::structure::StructuralModel& model,
                                              const Classification& cls, std::string_view code) {
    const detail::DeflectionEstimateFn& seam = detail::deflection_estimate_seam();
    const double seconds = seam ? seam(model, cls, code) : solver::deflection::estimated_seconds(model, cls, code);
    if (!(seconds >= SLOW_DEFLECTION_SECONDS)) return std::nullopt;
    return seconds;
}

detail::PrimaryEstimateFn& detail::primary_estimate_seam() {
    static PrimaryEstimateFn seam;
    return seam;
}

std::optional<PrimaryCost> slow_primary_cost(const model::structure::StructuralModel& model,
                                             const Classification& cls, std::string_view code) {
    if (code == "direct_stiffness") return std::nullopt;
    const detail::PrimaryEstimateFn& seam = detail::primary_estimate_seam();
    const auto estimate = [&](std::string_view c) {
        return seam ? seam(model, cls, c) : solver::methods::estimated_seconds(model, cls, c);
    };
    const std::optional<double> seconds = estimate(code);
    if (!seconds || !(*seconds >= SLOW_PRIMARY_SECONDS)) return std::nullopt;
    const std::optional<double> stiffness = estimate("direct_stiffness");
    if (!stiffness || !(*stiffness > 0.0) || !(*seconds >= SLOW_PRIMARY_RATIO * *stiffness)) return std::nullopt;
    return PrimaryCost{*seconds, *stiffness};
}

std::string default_deflection(const std::vector<MethodOption>& offers, std::string_view current,
                               const std::function<bool(std::string_view code)>& slow) {
    const std::string settled = settled_deflection(offers, current);
    if (settled.empty() || settled == FROM_DISPLACEMENT || !slow || !slow(settled)) return settled;
    for (const MethodOption& o : offers) {
        if (o.code() == FROM_DISPLACEMENT) return o.code();
    }
    return settled;
}

std::string duration_text(double seconds) {
    const auto count = [](double v, const char* one, const char* many) {
        const long long n = std::max(1LL, static_cast<long long>(core::num::round_half_even(v)));
        return "about " + integer_text(n) + " " + (n == 1 ? one : many);
    };
    if (seconds < 90.0) return count(seconds, "second", "seconds");
    if (seconds < 90.0 * 60.0) return count(seconds / 60.0, "minute", "minutes");
    return count(seconds / 3600.0, "hour", "hours");
}

std::string slow_deflection_note(std::string_view title, double seconds, std::string_view alternative) {
    std::string out = "\u201c" + std::string(title) + "\u201d may add " + duration_text(seconds) +
                      " to this run (estimated from the model\u2019s size).";
    if (!alternative.empty()) {
        out += " \u201c" + std::string(alternative) + "\u201d adds next to nothing.";
    } else {
        out += " A running analysis can be cancelled.";
    }
    return out;
}

std::string slow_primary_note(const PrimaryCost& cost, std::string_view stiffness_title, bool recommended,
                              bool by_default) {
    const std::string takes = cost.seconds < 1.0 ? std::string("less than a second") : duration_text(cost.seconds);
    const long long times =
        cost.stiffness_seconds > 0.0
            ? std::max(1LL, static_cast<long long>(core::num::round_half_even(cost.seconds / cost.stiffness_seconds)))
            : 1LL;
    const std::string lead = recommended ? "Recommended for this kind of structure, but on this model it may take "
                                         : "On this model it may take ";
    return lead + takes + ", about " + integer_text(times) + " times as long as \u201c" +
           std::string(stiffness_title) +
           "\u201d (estimated from the model\u2019s size)" +
           (by_default ? ", and no quicker method can run with the data at hand."
                       : ", so it is selected only when you choose it.") +
           " A running analysis can be cancelled.";
}

std::string needs_text(const std::vector<std::string>& needs) {
    // Needs that differ only in their member ("E and I for Member AB", "E
    // and I for Member BC") are one item naming the members, the first
    // NEEDS_MEMBERS_SHOWN of them and a count of the rest, so that a large
    // model's line stays readable.
    constexpr std::string_view FOR_MEMBER = " for Member ";
    struct Item {
        std::string what;                  // the whole need, or its part before FOR_MEMBER
        std::vector<std::string> members;  // empty for a need of no member
    };
    std::vector<Item> items;
    for (const std::string& need : needs) {
        const std::size_t at = need.rfind(FOR_MEMBER);
        if (at == std::string::npos) {
            items.push_back({need, {}});
            continue;
        }
        const std::string what = need.substr(0, at);
        const std::string member = need.substr(at + FOR_MEMBER.size());
        const auto same = std::find_if(items.begin(), items.end(),
                                       [&](const Item& i) { return !i.members.empty() && i.what == what; });
        if (same != items.end()) {
            same->members.push_back(member);
        } else {
            items.push_back({what, {member}});
        }
    }
    std::string out = "Needs: ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += "; ";
        const Item& item = items[i];
        out += item.what;
        if (item.members.empty()) continue;
        out += item.members.size() == 1 ? " for Member " : " for Members ";
        const std::size_t shown = std::min(item.members.size(), NEEDS_MEMBERS_SHOWN);
        for (std::size_t k = 0; k < shown; ++k) out += (k > 0 ? ", " : "") + item.members[k];
        if (shown < item.members.size()) {
            out += " \u2026 (+" + core::num::integer(static_cast<std::int64_t>(item.members.size() - shown)) + " more)";
        }
    }
    return out;
}

std::string member_label(const model::structure::StructuralModel& model, int mid) {
    return solution::labels::make_labels(model).m(mid);
}

std::string cut_line_text(const model::structure::StructuralModel& model, const std::vector<int>& cut) {
    std::string out = "Cut members: ";
    if (cut.empty()) return out + "not selected (a section near mid-span is chosen)";
    const solution::labels::Labels labels = solution::labels::make_labels(model);
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (i > 0) out += ", ";
        out += labels.m(cut[i]);
    }
    // The picker says at once why the method would refuse the cut.
    try {
        if (const auto why = solver::methods::truss::cut_refusal(model, cut)) out += " \u2014 " + *why;
    } catch (const std::exception&) {
        // A model the cut cannot be judged on: the run says why.
    }
    return out;
}

bool add_cut_member(std::vector<int>& picked, int member_id) {
    if (picked.size() >= MAX_CUT_MEMBERS) return false;
    if (std::find(picked.begin(), picked.end(), member_id) != picked.end()) return false;
    picked.push_back(member_id);
    return true;
}

}  // namespace ui_tk::method_dialog
