#include "ui_tk/predefined_dialogs.hpp"

#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "solver/cable.hpp"

namespace tk = platform::tk;

namespace ui_tk {

namespace {
constexpr std::string_view GEOMETRY_SUBTITLE = "Predefined structure geometry";
}  // namespace

// ---------------------------------------------------------------------------
// DimensionDialog

DimensionDialog::DimensionDialog(DialogHost& host, std::string_view title, DialogOptions options)
    : TechnicalDialog(host, title, std::move(options)) {}

DimensionDialog& DimensionDialog::open(DialogHost& host, std::string_view title, std::string_view intro,
                                       const std::vector<DimensionRow>& rows, Collect collect,
                                       BuildExtra build_extra) {
    DialogOptions options;
    options.subtitle = std::string(GEOMETRY_SUBTITLE);
    std::shared_ptr<DimensionDialog> dialog(new DimensionDialog(host, title, options));
    dialog->build(title, options);
    dialog->collect_ = std::move(collect);
    DimensionDialog& ref = *dialog;
    keep_open(host, std::move(dialog));
    ref.build_rows(intro, rows, build_extra);
    return ref;
}

void DimensionDialog::build_rows(std::string_view intro, const std::vector<DimensionRow>& rows,
                                 const BuildExtra& build_extra) {
    tk::Var& intro_var = var(std::string(intro));
    note(intro_var);
    if (build_extra) set_body_row(build_extra(*this, row(), maps_));
    for (const DimensionRow& r : rows) {
        tk::Var& v = var(r.default_text);
        const tk::Widget entry = field(r.label, v, {.width = 14});
        // A row with a hook variable's key replaces it in its place.
        maps_.variables.insert_or_assign(r.key, &v);
        if (auto caption = row_label(entry)) maps_.labels.insert_or_assign(r.key, *caption);
        maps_.entries.insert_or_assign(r.key, entry);
        if (!first_) first_ = entry;
    }
    actions("Continue", [this] { continue_drawing(); });
    show(first_);
}

DimensionValues DimensionDialog::values() const {
    DimensionValues out;
    for (const auto& [key, variable] : maps_.variables) out.insert_or_assign(key, variable->get());
    return out;
}

void DimensionDialog::continue_drawing() {
    clear_error();
    const DimensionValues typed = values();
    try {
        collect_(typed);
    } catch (const core::ValueError& e) {
        set_error(e.what());
        return;
    }
    accepted_ = true;
    close();
}

// ---------------------------------------------------------------------------
// NumberPrompt

NumberPrompt::NumberPrompt(DialogHost& host, std::string_view title, DialogOptions options)
    : TechnicalDialog(host, title, std::move(options)) {}

NumberPrompt& NumberPrompt::open(DialogHost& host, std::string_view title, std::string_view label, double initial,
                                 NumberPromptOptions options) {
    DialogOptions shell;
    shell.subtitle = options.hint;
    std::shared_ptr<NumberPrompt> prompt(new NumberPrompt(host, title, shell));
    prompt->build(title, shell);
    NumberPrompt& ref = *prompt;
    keep_open(host, std::move(prompt));
    ref.label_ = std::string(label);
    ref.options_ = std::move(options);
    ref.value_ = &ref.var(core::num::general(initial, 6));
    ref.entry_ = ref.field(label, *ref.value_, {.unit = ref.options_.unit, .width = 14});
    ref.actions(ref.options_.action, [&ref] { ref.apply(); });
    ref.show(ref.entry_);
    return ref;
}

void NumberPrompt::apply() {
    clear_error();
    try {
        result_ = model::predefined::_number(value_->get(), label_, {.low = options_.low, .high = options_.high});
    } catch (const core::ValueError& e) {
        set_error(e.what(), entry_);
        return;
    }
    close();
}

std::optional<double> ask_number(DialogHost& host, std::string_view title, std::string_view label, double initial,
                                 NumberPromptOptions options) {
    NumberPrompt& prompt = NumberPrompt::open(host, title, label, initial, std::move(options));
    // Kept alive past the window: the registry lets go of it once the window is gone.
    const auto keep = std::static_pointer_cast<NumberPrompt>(prompt.shared_from_this());
    wait_window(host.interp(), keep->window());
    return keep->result();
}

// ---------------------------------------------------------------------------
// The dimension forms

namespace pd = model::predefined;

BeamForm::BeamForm(DialogHost& host, std::string_view title, DialogOptions options)
    : TechnicalDialog(host, title, std::move(options)) {}

BeamForm& BeamForm::open(DialogHost& host, std::string_view title, double span, double over, BeamRows rows) {
    DialogOptions shell;
    shell.subtitle = std::string(GEOMETRY_SUBTITLE);
    std::shared_ptr<BeamForm> form(new BeamForm(host, title, shell));
    form->build(title, shell);
    BeamForm& f = *form;
    keep_open(host, std::move(form));
    f.rows_ = rows;
    f.over_default_ = core::num::general(over, 6);
    f.note(f.var(std::string(BEAM_INTRO)));
    f.span_ = &f.var(core::num::general(span, 6));
    f.span_entry_ = f.field("Span", *f.span_, {.unit = "m", .width = 14});
    if (rows.overhang) {
        f.over_ = &f.var(f.over_default_);
        f.field("Overhang", *f.over_, {.unit = "m", .width = 14});
    }
    f.use_def_ = &f.var(true);
    if (rows.supports >= 1) {
        f.checkbox("Use default support orientations", *f.use_def_);
        f.a_ = &f.var("");
        f.a_entry_ = f.field("Support A angle", *f.a_, {.unit = "deg", .width = 14});
    }
    if (rows.supports >= 2) {
        f.b_ = &f.var("");
        f.b_entry_ = f.field("Support B angle", *f.b_, {.unit = "deg", .width = 14});
    }
    std::weak_ptr<TechnicalDialog> weak = f.weak_from_this();
    f.use_def_->on_write([weak](const std::string&) {
        if (auto self = weak.lock()) static_cast<BeamForm&>(*self).toggle();
    });
    f.toggle();
    f.actions("Continue", [&f] { f.continue_drawing(); });
    f.show(f.span_entry_);
    return f;
}

platform::tk::Var* BeamForm::variable(std::string_view key) const {
    if (key == "span") return span_;
    if (key == "over") return over_;
    if (key == "a") return a_;
    if (key == "b") return b_;
    return nullptr;
}

void BeamForm::toggle() {
    bool checked = true;
    try {
        checked = interp().call({"expr", "bool(" + use_def_->get() + ")"}).as_bool();
    } catch (const std::exception&) {
    }
    for (const auto& entry : {a_entry_, b_entry_}) {
        if (entry.is_root()) continue;  // a row the kind does not use
        try {
            interp().call({entry, "configure", "-state", checked ? "disabled" : "normal"});
        } catch (const platform::tk::TclError&) {
            // An entry already gone: the other one is still set.
        }
    }
}

void BeamForm::continue_drawing() {
    clear_error();
    bool use_default = true;
    try {
        use_default = interp().call({"expr", "bool(" + use_def_->get() + ")"}).as_bool();
    } catch (const std::exception&) {
    }
    const auto text = [](const platform::tk::Var* v) { return v ? v->get() : std::string(); };
    const pd::Raw raw{
        {"span", span_->get()}, {"over", over_ ? over_->get() : over_default_}, {"a", text(a_)}, {"b", text(b_)}};
    try {
        result_ = pd::parse_beam(raw, use_default || rows_.supports == 0);
    } catch (const core::ValueError& e) {
        set_error(e.what());
        return;
    }
    close();
}

std::optional<pd::BeamParams> ask_beam(DialogHost& host, std::string_view title, double span, double over,
                                       BeamRows rows) {
    BeamForm& form = BeamForm::open(host, title, span, over, rows);
    const auto keep = std::static_pointer_cast<BeamForm>(form.shared_from_this());
    wait_window(host.interp(), keep->window());
    return keep->result();
}

std::vector<DimensionRow> truss_rows(int panels, double span, double height, bool with_panels) {
    std::vector<DimensionRow> rows;
    if (with_panels) rows.push_back({"panels", "Number of panels", core::num::integer(panels)});
    rows.push_back({"span", "Span (m)", core::num::general(span, 6)});
    rows.push_back({"height", "Height (m)", core::num::general(height, 6)});
    return rows;
}

std::optional<pd::TrussParams> ask_truss(DialogHost& host, std::string_view title, int panels, double span,
                                         double height, bool with_panels) {
    return _dialog<pd::TrussParams>(host, title, TRUSS_INTRO, truss_rows(panels, span, height, with_panels),
                                    [panels](const DimensionValues& v) {
                                        if (v.contains("panels")) return pd::parse_truss(v);
                                        DimensionValues all = v;
                                        all.insert_or_assign("panels", core::num::integer(panels));
                                        return pd::parse_truss(all);
                                    });
}

std::optional<pd::FrameParams> ask_frame(DialogHost& host, std::string_view kind) {
    std::vector<DimensionRow> rows;
    for (const auto& f : pd::frame_fields(kind)) rows.push_back({f.key, f.label, f.default_text});
    const std::string k(kind);
    return _dialog<pd::FrameParams>(host, k + " Dimensions", FRAME_INTRO, rows,
                                    [k](const DimensionValues& v) { return pd::parse_frame(k, v); });
}

std::vector<DimensionRow> cable_rows(std::string_view kind) {
    return {{"span", "Horizontal length, support to support (m)", "20"},
            {"left", "Left support elevation (m)", "0"},
            {"right", "Right support elevation (m)", "0"},
            {"points", "Number of points, including supports", "11"},
            {"size", std::string(pd::SAG) + " (m)", "2"},
            {"sag_x", "Sag location from the left support (m)", "10"},
            {"w", std::string(pd::cable_load_label(kind)), "2"}};
}

BuildExtra cable_shape_row() {
    return [](TechnicalDialog& d, int row, DimensionMaps& maps) {
        platform::tk::Interp& tk = d.interp();
        const platform::tk::Widget caption = d.body().child("shape_label");
        tk.call({"label", caption, "-text", "Define the shape by", "-background", SURFACE, "-foreground", INK, "-font",
                 platform::tk::Obj::list({"Segoe UI", 10}), "-anchor", "w"});
        tk.call({"grid", caption, "-row", row, "-column", 0, "-sticky", "w", "-padx", platform::tk::Obj::list({0, 16}),
                 "-pady", 4});
        platform::tk::Var& mode = d.var(std::string(pd::SAG));
        maps.variables.insert_or_assign("mode", &mode);
        const platform::tk::Widget box = d.body().child("shape");
        tk.call({"ttk::combobox", box, "-textvariable", mode, "-state", "readonly", "-width", 20, "-values",
                 platform::tk::Obj(std::vector<std::string>{std::string(pd::SAG), std::string(pd::LENGTH)})});
        tk.call({"grid", box, "-row", row, "-column", 1, "-sticky", "e", "-pady", 4});
        platform::tk::Interp* interp = &tk;
        DimensionMaps* m = &maps;
        std::weak_ptr<TechnicalDialog> weak = d.weak_from_this();
        mode.on_write([interp, m, weak](const std::string& value) {
            if (weak.expired()) return;
            const bool by_length = value == pd::LENGTH;
            try {
                interp->call({m->labels.at("size"), "configure", "-text", value + " (m)"});
                interp->call({m->entries.at("sag_x"), "configure", "-state", by_length ? "disabled" : "normal"});
                interp->call({m->labels.at("sag_x"), "configure", "-foreground", by_length ? GREYED : INK});
            } catch (const std::exception&) {
            }
        });
        return row + 1;
    };
}

std::optional<pd::CableParams> ask_cable(DialogHost& host, std::string_view kind) {
    const std::string k(kind);
    return _dialog<pd::CableParams>(
        host, core::text::title_case(kind) + " Cable", CABLE_INTRO, cable_rows(kind),
        [k](const DimensionValues& v) {
            return pd::parse_cable(k, v, [](std::string_view kd, double span, double rise, double length) {
                return solver::cable::sag_for_length(kd, span, rise, length);
            });
        },
        cable_shape_row());
}

}  // namespace ui_tk
