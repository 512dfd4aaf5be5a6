#include "draw/support_commands_tk.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/undo_history.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace draw {

namespace tk = platform::tk;
using app::QuorvaneApp;

namespace {

template <class F>
void quiet(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

void status(QuorvaneApp& app, const std::string& text) { quiet([&] { app.update_status(text); }); }

using core::text::upper;

constexpr std::pair<std::string_view, std::string_view> PICKER[] = {
    {"Fixed support", "Fixed"}, {"Pin / hinge support", "Hinge"}, {"Roller support", "Roller"},
    {"Link support", "Link"},   {"Cable support", "Cable"},
};

const char* const PICKER_PATH = ".support_picker_menu";

}  // namespace

// ---- supports ----------------------------------------------------------------------

std::string support_description(std::string_view kind) {
    if (kind == "Fixed") return "Restrains horizontal translation, vertical translation, and rotation.";
    if (kind == "Hinge") return "Restrains horizontal and vertical translation; rotation is free.";
    // The angle is the reaction's own direction (not its normal).
    if (kind == "Roller")
        return "One reaction along the force direction; the roller is free to move at right angles to it.";
    if (kind == "Link") return "One force along the link; motion perpendicular to the link is free.";
    if (kind == "Cable") return "One tension-only force along the cable; compression is not permitted.";
    return {};
}

void arm_support_type(QuorvaneApp& app, const std::string& type, double angle_deg) {
    quiet([&] { set_support_type(app, type, angle_deg); });
    quiet([&] { app.highlight_tool("SUPPORT_" + upper(type)); });
    quiet([&] {
        if (app.hooks.view.show_mode_label) {
            app.hooks.view.show_mode_label(app, "SUPPORT " + type);
        } else {
            show_mode_label(app, upper("SUPPORT " + type));
        }
    });
}

void choose_support_kind(QuorvaneApp& app, const std::string& kind, double angle_deg) {
    app.set_tool(app::Tool::SUPPORT);
    arm_support_type(app, kind, angle_deg);
    status(app, kind + " support selected \u2014 click a node to place it.");
}

tk::Widget open_support_picker(QuorvaneApp& app, std::optional<std::pair<int, int>> screen) {
    tk::Interp& t = app.tk;
    const tk::Widget menu(PICKER_PATH);
    // The menu of the last opening goes, and with it its commands.
    if (t.exists(menu)) t.call({"destroy", menu});
    t.call({"menu", menu, "-tearoff", 0});
    auto commands = std::make_shared<std::vector<tk::Command>>();
    t.call({menu, "add", "command", "-label", "Choose support type", "-state", "disabled"});
    t.call({menu, "add", "separator"});
    for (const auto& [caption, kind] : PICKER) {
        const std::string k(kind);
        commands->push_back(t.command([&app, k] { choose_support_kind(app, k, 90.0); }));
        t.call({menu, "add", "command", "-label", caption, "-command", commands->back()});
    }
    t.call({menu, "add", "separator"});
    commands->push_back(t.command([] {}));
    t.call({menu, "add", "command", "-label", "Cancel", "-command", commands->back()});
    t.keep_while_exists(menu, commands);
    int x = 0, y = 0;
    if (screen) {
        x = screen->first;
        y = screen->second;
    } else {
        x = static_cast<int>(t.call({"winfo", "pointerx", "."}).as_int());
        y = static_cast<int>(t.call({"winfo", "pointery", "."}).as_int());
    }
    try {
        t.call({"tk_popup", menu, x, y});
    } catch (...) {
        quiet([&] { t.call({"grab", "release", menu}); });
        throw;
    }
    quiet([&] { t.call({"grab", "release", menu}); });
    return menu;
}

ui_tk::TechnicalDialog* change_selected_support(QuorvaneApp& app, std::optional<Id> node_id,
                                                const std::optional<std::string>& preset_kind) {
    tk::Interp& t = app.tk;
    const tk::Widget root(".");
    Id node = 0;
    if (node_id) {
        node = *node_id;
    } else {
        const std::set<Id> selected = app.dg ? app.dg->sel_supports : std::set<Id>{};
        if (selected.size() != 1) {
            ui_tk::messages::showinfo(
                t, "Change Support",
                "Click a support with the Support tool, double-click it, or select exactly one support first.",
                {.parent = root});
            return nullptr;
        }
        node = *selected.begin();
    }
    const DrawingStore& dg = store(app);
    const auto record = std::find_if(dg.supports.begin(), dg.supports.end(),
                                     [node](const SupportRow& s) { return s.node == node; });
    if (record == dg.supports.end()) {
        ui_tk::messages::showinfo(t, "Change Support", "Joint " + joint_name(app, node) + " has no support.",
                                  {.parent = root});
        return nullptr;
    }
    ui_tk::DialogOptions options;
    options.subtitle = "Support type and reaction / link direction";
    options.title_name = joint_name(app, node);
    ui_tk::TechnicalDialog& dialog = ui_tk::TechnicalDialog::open(app, "Change Support \u2014 ", options);
    const bool known = preset_kind && std::find(std::begin(SUPPORT_KINDS), std::end(SUPPORT_KINDS),
                                                std::string_view(*preset_kind)) != std::end(SUPPORT_KINDS);
    const std::string first_kind = known ? *preset_kind : record->type;
    tk::Var& kind = dialog.var(first_kind);
    tk::Var& angle = dialog.var(core::num::general(record->angle, 6));
    tk::Var& description = dialog.var(std::string());
    tk::Var* description_ptr = &description;
    kind.on_write([description_ptr](const std::string& value) { description_ptr->set(support_description(value)); });
    description.set(support_description(first_kind));
    std::vector<std::string> kinds;
    for (std::string_view k : SUPPORT_KINDS) kinds.emplace_back(k);
    dialog.choice("Support type", kind, kinds);
    const tk::Widget angle_entry = dialog.field("Force direction", angle, {.unit = "degrees"});
    dialog.note(description);
    std::weak_ptr<ui_tk::TechnicalDialog> weak = dialog.weak_from_this();
    QuorvaneApp* window = &app;
    dialog.actions("Save", [weak, window, node, &kind, &angle, angle_entry] {
        const std::shared_ptr<ui_tk::TechnicalDialog> self = weak.lock();
        if (!self) return;
        double value = 0.0;
        try {
            value = app::finite_float(angle.get());
        } catch (const core::ValueError&) {
            self->set_error("Enter a valid direction angle.", angle_entry);
            return;
        }
        const std::string chosen = kind.get();
        change_support(*window, node, chosen, value);
        self->close();
    });
    dialog.show(angle_entry);
    return &dialog;
}

// ---- member end releases ------------------------------------------------------------

bool set_member_end_releases(QuorvaneApp& app, std::string_view member_id, bool release_i, bool release_j) {
    const std::optional<std::int64_t> id = core::num::parse_integer(member_id);
    if (!id) {
        status(app, "Choose a valid member before applying a release.");
        return false;
    }
    return set_member_end_releases(app, *id, release_i, release_j);
}

bool set_member_end_releases(QuorvaneApp& app, Id member_id, bool release_i, bool release_j) {
    DrawingStore& dg = store(app);
    const std::string mid = core::num::integer(member_id);
    const bool exists = std::any_of(dg.members.begin(), dg.members.end(),
                                    [member_id](const MemberRow& m) { return m.id == member_id; });
    if (!exists) {
        status(app, "Member M" + mid + " no longer exists.");
        return false;
    }
    if (dg.member_roles.contains(member_id)) {
        status(app, "Moment releases apply to beam/frame members, not pin-jointed truss members.");
        return false;
    }
    std::map<Id, Release> previous = dg.member_releases;
    std::map<Id, Release> next = previous;
    std::string text;
    if (release_i || release_j) {
        next[member_id] = Release{release_i, release_j};
        text = member_name(app, member_id) + (release_i && release_j ? ": both ends pinned"
                            : release_i             ? ": start end pinned"
                                                    : ": far end pinned");
    } else {
        next.erase(member_id);
        text = member_name(app, member_id) + ": end releases cleared";
    }
    dg.member_releases = std::move(next);
    quiet([&] {
        app::push_undo(app, "Set member-end release", [&app, previous = std::move(previous)] {
            store(app).member_releases = previous;
            redraw(app);
        });
    });
    quiet([&] { redraw(app); });
    status(app, text + " (Mz = 0; axial and shear remain connected).");
    return true;
}

bool has_member_end_releases(const QuorvaneApp& app) {
    if (!app.dg) return false;
    return std::any_of(app.dg->member_releases.begin(), app.dg->member_releases.end(),
                       [](const auto& entry) { return entry.second.i || entry.second.j; });
}

void install_support_command_hooks(app::Hooks& hooks) {
    hooks.tools.change_support_as = [](QuorvaneApp& app, std::int64_t node, const std::string& kind) {
        change_selected_support(app, node, kind);
    };
    hooks.tools.change_selected_support = [](QuorvaneApp& app, std::optional<std::int64_t> node) {
        change_selected_support(app, node);
    };
    hooks.side_panels.set_member_end_releases = [](QuorvaneApp& app, std::int64_t member, bool i, bool j) {
        return set_member_end_releases(app, member, i, j);
    };
}

}  // namespace draw
