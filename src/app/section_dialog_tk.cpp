#include "app/section_dialog_tk.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/property_assignment_tk.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "style/controls_tk.hpp"

namespace app {

namespace tk = platform::tk;
using style::controls::tk_font;
using ui_tk::BORDER;
using ui_tk::FOCUS;
using ui_tk::FONT;
using ui_tk::INK;
using ui_tk::PRIMARY;
using ui_tk::SURFACE;

namespace {

constexpr const char* NO_MATERIAL = "No material linked";
constexpr const char* TOO_LARGE = "These dimensions are too large to compute the section properties.";

tk::Obj pad(int a, int b) { return tk::Obj::list({a, b}); }

std::vector<std::pair<std::string, std::optional<std::int64_t>>> material_labels() {
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> out = {{NO_MATERIAL, std::nullopt}};
    for (const auto& m : logic::list_materials()) out.emplace_back(logic::material_choice_label(m), m.id);
    return out;
}

std::vector<std::string> label_texts(const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& l) {
    std::vector<std::string> out;
    for (const auto& [label, id] : l) out.push_back(label);
    return out;
}

std::optional<std::int64_t> material_of(const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& l,
                                        const std::string& label) {
    for (const auto& [text, id] : l) {
        if (text == label) return id;
    }
    return std::nullopt;
}

std::string strip(std::string_view text) {
    const auto* ws = " \t\n\r\f\v";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(ws) - b + 1));
}

void refresh_sections_table(QuorvaneApp& app) {
    try {
        if (app.installed.refresh_section_details_table) app.installed.refresh_section_details_table();
    } catch (...) {
        log_swallowed("Sections table refresh failed", true);
    }
}

// A refused save: the message and the entry to mark, if any.
struct FormError {
    std::string message;
    std::optional<tk::Widget> entry;
};

// Reads the dimension rows of `shape` from the form; the first text that is
// no finite number, or a size past any structure, is refused with its entry
// and a message naming its row.
logic::DimensionValues read_dimensions(DimensionForm& form, const ui_schema::ShapeSpec& spec) {
    logic::DimensionValues values;
    for (const auto& row : spec.rows) {
        tk::Var* v = form.var(row.key);
        try {
            values.insert_or_assign(row.key, logic::read_section_value(row, v != nullptr ? v->get() : std::string()));
        } catch (const core::ValueError& e) {
            throw FormError{e.what(), form.entry(row.key)};
        }
    }
    return values;
}

// The geometry rules: refused with the entry the broken rule is about.
void check_geometry(DimensionForm& form, const std::string& stype, const logic::DimensionValues& values) {
    if (auto err = logic::section_dimension_error(stype, values)) {
        const auto key = logic::section_dimension_error_key(stype, values);
        throw FormError{*err, key ? form.entry(*key) : std::nullopt};
    }
}

// Saves the section unless its dimensions are beyond the range of its
// properties: so large that a power of them overflows, or so small that
// its area or a second moment rounds to zero.
void save_if_sized(const logic::SectionPtr& record) {
    try {
        logic::Section derived = *record;
        logic::derive_section(derived);
        if (auto err = logic::section_size_error(derived)) throw FormError{*err, std::nullopt};
        logic::save_section(record);
    } catch (const core::ArithmeticError&) {
        throw FormError{TOO_LARGE, std::nullopt};
    } catch (const core::ValueError& e) {
        throw FormError{e.what(), std::nullopt};
    }
}

// Any finite turn, named as both dialogs label it.
double read_rotation(tk::Var& rotation, const tk::Widget& entry) {
    const std::optional<double> turn = core::num::parse_real(rotation.get());
    if (!turn || !std::isfinite(*turn)) throw FormError{"Local-axis rotation (deg): enter a number.", entry};
    return *turn + 0.0;
}

core::Value params_of(const logic::DimensionValues& values, double rotation) {
    core::Value params = core::Value::Map{};
    for (const auto& [key, value] : values) params[key] = value;
    params["rotation_deg"] = rotation;
    return params;
}

}  // namespace

// --- preview -------------------------------------------------------------------------

void draw_section_preview(tk::Interp& tk, const tk::Widget& canvas, const logic::Section& section, bool compact) {
    tk.call({canvas, "delete", "all"});
    for (const auto& it : logic::section_preview_items(section, compact)) {
        std::vector<tk::Obj> words = {canvas};
        switch (it.kind) {
            case logic::PreviewItem::Kind::Polygon: words.emplace_back("create"); words.emplace_back("polygon"); break;
            case logic::PreviewItem::Kind::Oval: words.emplace_back("create"); words.emplace_back("oval"); break;
            case logic::PreviewItem::Kind::Line: words.emplace_back("create"); words.emplace_back("line"); break;
            case logic::PreviewItem::Kind::Text: words.emplace_back("create"); words.emplace_back("text"); break;
        }
        for (double c : it.coords) words.emplace_back(c);
        words.emplace_back("-fill");
        words.emplace_back(it.fill);
        if (it.kind == logic::PreviewItem::Kind::Polygon || it.kind == logic::PreviewItem::Kind::Oval) {
            words.emplace_back("-outline");
            words.emplace_back(it.outline);
            if (it.width > 0) {
                words.emplace_back("-width");
                words.emplace_back(it.width);
            }
        }
        if (it.dashed) {
            words.emplace_back("-dash");
            words.emplace_back(tk::Obj::list({4, 3}));
        }
        if (it.kind == logic::PreviewItem::Kind::Text) {
            words.emplace_back("-text");
            words.emplace_back(it.text);
            words.emplace_back("-font");
            words.emplace_back(tk_font(FONT, it.font_size, it.bold));
            if (!it.anchor.empty()) {
                words.emplace_back("-anchor");
                words.emplace_back(it.anchor);
            }
            if (it.wrap > 0) {
                words.emplace_back("-width");
                words.emplace_back(it.wrap);
                words.emplace_back("-justify");
                words.emplace_back("left");
            }
        }
        tk.call(std::span<const tk::Obj>(words));
    }
}

// --- dimension form ----------------------------------------------------------------------

DimensionForm::DimensionForm(tk::Interp& tk, ui_tk::TechnicalDialog& dialog, tk::Widget frame)
    : tk_(tk), dialog_(dialog), frame_(std::move(frame)) {}

DimensionForm::~DimensionForm() { clear_traces(); }

void DimensionForm::clear_traces() {
    for (auto& [key, var] : vars_) var->clear_traces();
}

std::optional<tk::Widget> DimensionForm::entry(const std::string& key) const {
    for (std::size_t i = 0; i < vars_.size() && i < entries_.size(); ++i) {
        if (vars_[i].first == key) return entries_[i];
    }
    return std::nullopt;
}

tk::Var* DimensionForm::var(const std::string& key) {
    for (auto& [k, v] : vars_) {
        if (k == key) return v.get();
    }
    return nullptr;
}

void DimensionForm::rebuild(const std::string& shape, const core::Value& saved,
                            const std::function<void()>& on_change) {
    const auto spec = logic::section_shape_spec(shape);
    bindings_.clear();
    for (const tk::Obj& child : tk_.call({"winfo", "children", frame_}).as_list()) {
        tk_.call({"destroy", child});
    }
    clear_traces();
    vars_.clear();
    entries_.clear();
    int r = 0;
    for (const auto& row : spec.rows) {
        double value = row.default_value;
        if (saved.is_map()) {
            if (const core::Value* v = saved.find(row.key)) value = logic::detail::to_float(*v);
        }
        auto var = std::make_unique<tk::Var>(tk_.var(core::num::general(value)));
        if (on_change) var->on_write([on_change](const std::string&) { on_change(); });
        const tk::Widget cap = tk_.unique_child(frame_, "label");
        tk_.call({"label", cap, "-text", row.label, "-background", SURFACE, "-foreground", INK, "-font",
                  tk_font(FONT, 9), "-anchor", "w"});
        tk_.call({"grid", cap, "-row", r, "-column", 0, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
        const tk::Widget entry = tk_.unique_child(frame_, "entry");
        tk_.call({"entry", entry, "-textvariable", *var, "-background", "#ffffff", "-foreground", INK,
                  "-insertbackground", INK, "-relief", "flat", "-borderwidth", 0, "-font", tk_font("Consolas", 10),
                  "-highlightthickness", 1, "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
        tk_.call({"grid", entry, "-row", r, "-column", 1, "-sticky", "ew", "-ipady", 4, "-pady", 5});
        ui_tk::TechnicalDialog* dialog = &dialog_;
        bindings_.push_back(tk_.bind(tk::Obj(entry), "<KeyRelease>", [dialog](const tk::Event& e) {
            if (e.keysym == "Return" || e.keysym == "KP_Enter") return;
            dialog->clear_error();
        }));
        dialog_.register_entry(entry);
        entries_.push_back(entry);
        vars_.emplace_back(row.key, std::move(var));
        ++r;
    }
    tk_.call({"grid", "columnconfigure", frame_, 1, "-weight", 1});
}

int section_caption_width(tk::Interp& tk, const std::vector<std::string>& extra) {
    std::vector<std::string> captions = extra;
    for (const std::string& shape : logic::SECTION_SHAPES()) {
        for (const auto& row : logic::section_shape_spec(shape).rows) captions.push_back(row.label);
    }
    long long widest = 0;
    const tk::Obj font = tk_font(FONT, 9);
    for (const std::string& text : captions) {
        widest = std::max(widest, tk.call({"font", "measure", font, text}).as_int());
    }
    return static_cast<int>(widest) + 28;
}

// --- Create Section ----------------------------------------------------------------------

CreateSectionDialog::CreateSectionDialog(QuorvaneApp& app)
    : TechnicalDialog(app, "Create Section", {.subtitle = "Choose a shape and enter its dimensions in mm"}),
      app_(app) {}

CreateSectionDialog::~CreateSectionDialog() {
    for (tk::Var* v : {name_, shape_, material_, rotation_}) {
        if (v != nullptr) v->clear_traces();
    }
    if (form_) form_->clear_traces();
}

CreateSectionDialog& CreateSectionDialog::open(QuorvaneApp& app) {
    std::shared_ptr<CreateSectionDialog> dialog(new CreateSectionDialog(app));
    dialog->build("Create Section", {.subtitle = "Choose a shape and enter its dimensions in mm"});
    dialog->build_form();
    CreateSectionDialog& ref = *dialog;
    keep_open(app, std::move(dialog));
    ref.show(ref.name_entry_);
    return ref;
}

std::string CreateSectionDialog::default_name() {
    std::optional<std::string> first, second;
    for (const char* key : {"D_mm", "bf_mm", "b_mm"}) {
        if (tk::Var* v = form_->var(key)) {
            first = v->get();
            break;
        }
    }
    if (tk::Var* v = form_->var("h_mm")) second = v->get();
    return logic::default_section_name(shape_->get(), first, second);
}

void CreateSectionDialog::sync_default_name() {
    if (auto_name_) name_->set(default_name());
}

void CreateSectionDialog::detect_custom_name() { auto_name_ = strip(name_->get()) == default_name(); }

void CreateSectionDialog::rebuild_parameter_form() {
    form_->rebuild(shape_->get(), core::Value::Map{}, [this] { sync_default_name(); });
    sync_default_name();
}

void CreateSectionDialog::build_form() {
    tk::Interp& tk = interp();
    shape_ = &var("Rectangle");
    const tk::Widget frame = body().child("parameter_form");
    tk.call({"frame", frame, "-background", SURFACE});
    form_ = std::make_unique<DimensionForm>(tk, *this, frame);
    // The first default name comes from the rectangle's rows.
    form_->rebuild("Rectangle");
    name_ = &var("");
    name_->set(default_name());
    name_->on_write([this](const std::string&) { detect_custom_name(); });
    material_labels_ = material_labels();
    material_ = &var(NO_MATERIAL);

    section("Section");
    name_entry_ = field("Section name", *name_, {.width = 30});
    choice("Shape", *shape_, logic::SECTION_SHAPES(), {.width = 28});
    section("Dimensions");
    block(frame, {0, 0});
    tk.call({"grid", "columnconfigure", frame, 1, "-weight", 1});
    const int width =
        section_caption_width(tk, {"Section name", "Shape", "Material properties", "Local-axis rotation"});
    tk.call({"grid", "columnconfigure", body(), 0, "-minsize", width});
    tk.call({"grid", "columnconfigure", frame, 0, "-minsize", width});
    section("Material and orientation");
    choice("Material properties", *material_, label_texts(material_labels_), {.width = 28});
    rotation_ = &var("0");
    rotation_entry_ = field("Local-axis rotation", *rotation_, {.unit = "deg", .width = 30});

    shape_->on_write([this](const std::string&) { rebuild_parameter_form(); });
    rebuild_parameter_form();
    actions("Save Section", [this] { save(); });
}

void CreateSectionDialog::save() {
    const std::string shape = shape_->get();
    const auto spec = logic::section_shape_spec(shape);
    logic::SectionPtr record;
    const PropertySnapshot before = PropertySnapshot::take({logic::stores().next_section_id}, {}, {});
    try {
        const logic::DimensionValues values = read_dimensions(*form_, spec);
        const double rotation = read_rotation(*rotation_, rotation_entry_);
        check_geometry(*form_, spec.type, values);
        std::string name = strip(name_->get());
        if (name.empty()) name = default_name();
        record = std::make_shared<logic::Section>(0, name, spec.type, params_of(values, rotation), 0.0, 0.0);
        record->material_id = material_of(material_labels_, material_->get());
        record->family = shape;
        save_if_sized(record);
    } catch (const FormError& e) {
        set_error(e.message.empty() ? "Enter valid section dimensions." : e.message, e.entry);
        return;
    }
    record_property_change(app_, "Save section", before);
    // The new section is the chosen one, as if picked in the table.
    app_.installed.selected_section_id = record->id;
    refresh_sections_table(app_);
    app_.update_status("Section " + record->name + " saved: A=" + core::num::fixed(record->A_mm2, 1) +
                       " mm\u00b2, Ixx=" + core::num::fixed(record->Ixx_mm4, 1) + " mm\u2074");
    close();
}

// --- Section Properties -------------------------------------------------------------------

SectionPropertiesDialog::SectionPropertiesDialog(QuorvaneApp& app, logic::SectionPtr section)
    : TechnicalDialog(app, "Section Properties \u2014 " + section->name, {}), app_(app), section_(std::move(section)) {}

SectionPropertiesDialog::~SectionPropertiesDialog() {
    for (tk::Var* v : {name_, shape_, material_, rotation_, view_text_}) {
        if (v != nullptr) v->clear_traces();
    }
    if (form_) form_->clear_traces();
}

SectionPropertiesDialog& SectionPropertiesDialog::open(QuorvaneApp& app, const logic::SectionPtr& section) {
    const std::string title = "Section Properties \u2014 " + section->name;
    ui_tk::DialogOptions options{.subtitle = "View the saved section, or edit its shape, material and members",
                                 .resizable = true};
    std::shared_ptr<SectionPropertiesDialog> dialog(new SectionPropertiesDialog(app, section));
    dialog->build(title, options);
    tk::Interp& tk = dialog->interp();
    tk.call({"wm", "geometry", dialog->window(), "680x720"});
    tk.call({"wm", "minsize", dialog->window(), 600, 520});
    tk.call({"grid", "columnconfigure", dialog->body(), 0, "-weight", 1});
    dialog->notebook_ = dialog->body().child("notebook");
    tk.call({"ttk::notebook", dialog->notebook_});
    dialog->block(dialog->notebook_, {0, 0}, true);
    dialog->view_tab_ = dialog->notebook_.child("view");
    dialog->edit_tab_ = dialog->notebook_.child("edit");
    for (const auto& [tab, text] : {std::pair{dialog->view_tab_, "View Properties"},
                                    std::pair{dialog->edit_tab_, "Edit Properties"}}) {
        tk.call({"frame", tab, "-background", SURFACE});
        tk.call({dialog->notebook_, "add", tab, "-text", text});
    }
    dialog->build_view_tab();
    dialog->build_edit_tab();
    SectionPropertiesDialog* self = dialog.get();
    dialog->actions("Edit Properties", [self] { self->primary_action(); }, "Close");
    dialog->bindings_.push_back(tk.bind(tk::Obj(dialog->notebook_), "<<NotebookTabChanged>>",
                                        [self](const tk::Event&) { self->sync_primary(); }));
    dialog->refresh_view();
    SectionPropertiesDialog& ref = *dialog;
    keep_open(app, std::move(dialog));
    ref.show();
    return ref;
}

void SectionPropertiesDialog::build_view_tab() {
    tk::Interp& tk = interp();
    const tk::Widget bar = view_tab_.child("scroll");
    view_canvas_ = view_tab_.child("canvas");
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({view_canvas_.path(), "yview"})});
    tk.call({"canvas", view_canvas_, "-highlightthickness", 0, "-background", SURFACE, "-yscrollcommand",
             tk::Obj::list({bar.path(), "set"})});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", view_canvas_, "-side", "left", "-fill", "both", "-expand", 1});
    view_content_ = view_canvas_.child("content");
    tk.call({"frame", view_content_, "-background", SURFACE});
    content_item_ = static_cast<int>(
        tk.call({view_canvas_, "create", "window", 0, 0, "-anchor", "nw", "-window", view_content_}).as_int());
    tk::Interp* interp_ptr = &tk;
    const tk::Widget canvas = view_canvas_;
    const int item = content_item_;
    bindings_.push_back(tk.bind(tk::Obj(view_content_), "<Configure>", [interp_ptr, canvas](const tk::Event&) {
        interp_ptr->call({canvas, "configure", "-scrollregion", interp_ptr->call({canvas, "bbox", "all"})});
    }));
    bindings_.push_back(tk.bind(tk::Obj(view_canvas_), "<Configure>", [interp_ptr, canvas, item](const tk::Event& e) {
        interp_ptr->call({canvas, "itemconfigure", item, "-width", e.width});
    }));
    view_text_ = &var("");
    preview_ = view_content_.child("preview");
    tk.call({"canvas", preview_, "-width", 580, "-height", 245, "-background", "#ffffff", "-highlightbackground",
             BORDER, "-highlightthickness", 1});
    tk.call({"pack", preview_, "-fill", "x", "-padx", 14, "-pady", pad(14, 4)});
    const tk::Widget summary = view_content_.child("summary");
    tk.call({"label", summary, "-textvariable", *view_text_, "-justify", "left", "-anchor", "nw", "-wraplength", 570,
             "-background", SURFACE, "-foreground", INK, "-font", tk_font(FONT, 9)});
    tk.call({"pack", summary, "-fill", "both", "-expand", 1, "-padx", 14, "-pady", pad(14, 8)});
}

void SectionPropertiesDialog::build_edit_tab() {
    tk::Interp& tk = interp();
    const core::Value params = section_->params.is_map() ? section_->params : core::Value::Map{};
    name_ = &var(section_->name);
    shape_ = &var(logic::section_shape_label(section_->type));
    material_labels_ = material_labels();
    std::string chosen = NO_MATERIAL;
    for (const auto& [label, id] : material_labels_) {
        if (id && section_->material_id && *id == *section_->material_id) {
            chosen = label;
            break;
        }
    }
    material_ = &var(chosen);
    const int width =
        section_caption_width(tk, {"Section name", "Shape", "Material", "Local-axis rotation (deg)"});

    const tk::Widget form = edit_tab_.child("form");
    tk.call({"frame", form, "-background", SURFACE});
    tk.call({"pack", form, "-fill", "x", "-padx", 14, "-pady", pad(12, 6)});
    tk.call({"grid", "columnconfigure", form, 0, "-minsize", width});
    tk.call({"grid", "columnconfigure", form, 1, "-weight", 1});
    const auto caption = [&](const tk::Widget& parent, const std::string& text, int row) {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const tk::Widget l = tk.unique_child(parent, "caption");
        tk.call({"label", l, "-text", upper, "-background", SURFACE, "-foreground", PRIMARY, "-font",
                 tk_font(FONT, 8, true), "-anchor", "w"});
        tk.call({"grid", l, "-row", row, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-pady",
                 pad(row == 0 ? 0 : 8, 2)});
    };
    const auto label = [&](const tk::Widget& parent, const std::string& text, int row) {
        const tk::Widget l = tk.unique_child(parent, "label");
        tk.call({"label", l, "-text", text, "-background", SURFACE, "-foreground", INK, "-font", tk_font(FONT, 9),
                 "-anchor", "w"});
        tk.call({"grid", l, "-row", row, "-column", 0, "-sticky", "w", "-padx", pad(0, 16), "-pady", 5});
    };
    const auto entry = [&](const tk::Widget& parent, tk::Var& variable, int row) {
        const tk::Widget e = tk.unique_child(parent, "entry");
        tk.call({"entry", e, "-textvariable", variable, "-background", "#ffffff", "-foreground", INK,
                 "-insertbackground", INK, "-relief", "flat", "-borderwidth", 0, "-font", tk_font("Consolas", 10),
                 "-highlightthickness", 1, "-highlightbackground", BORDER, "-highlightcolor", FOCUS});
        tk.call({"grid", e, "-row", row, "-column", 1, "-sticky", "ew", "-ipady", 4, "-pady", 5});
        clear_error_on_key_release(e);
        register_entry(e);
        return e;
    };
    const auto combo = [&](const tk::Widget& parent, tk::Var& variable, const std::vector<std::string>& values,
                           int row) {
        const tk::Widget b = tk.unique_child(parent, "choice");
        tk.call({"ttk::combobox", b, "-textvariable", variable, "-values", tk::Obj(values), "-state", "readonly"});
        tk.call({"grid", b, "-row", row, "-column", 1, "-sticky", "ew", "-ipady", 2, "-pady", 5});
    };
    caption(form, "Section", 0);
    label(form, "Section name", 1);
    entry(form, *name_, 1);
    label(form, "Shape", 2);
    combo(form, *shape_, logic::SECTION_SHAPES(), 2);
    caption(form, "Dimensions", 3);
    const tk::Widget frame = form.child("parameter_form");
    tk.call({"frame", frame, "-background", SURFACE});
    tk.call({"grid", frame, "-row", 4, "-column", 0, "-columnspan", 2, "-sticky", "ew"});
    tk.call({"grid", "columnconfigure", frame, 0, "-minsize", width});
    caption(form, "Material and orientation", 5);
    label(form, "Material", 6);
    combo(form, *material_, label_texts(material_labels_), 6);
    double rotation = section_->rotation_deg;
    if (const core::Value* r = params.find("rotation_deg")) {
        rotation = core::truthy(*r) ? logic::detail::to_float(*r) : 0.0;
    }
    rotation_ = &var(core::num::general(rotation));
    label(form, "Local-axis rotation (deg)", 7);
    rotation_entry_ = entry(form, *rotation_, 7);

    // Members the section is applied to.
    for (std::int64_t id : logic::members_assigned_to_section(section_->id)) applied_.insert(id);
    const tk::Widget members_caption = edit_tab_.child("members_caption");
    tk.call({"label", members_caption, "-text", "APPLIED TO MEMBERS", "-background", SURFACE, "-foreground", PRIMARY,
             "-font", tk_font(FONT, 8, true), "-anchor", "w"});
    tk.call({"pack", members_caption, "-fill", "x", "-padx", 14, "-pady", pad(6, 2)});
    const tk::Widget box = edit_tab_.child("assignment_box");
    tk.call({"frame", box, "-background", SURFACE});
    tk.call({"pack", box, "-fill", "both", "-expand", 1, "-padx", 14, "-pady", pad(0, 10)});
    tk.call({"grid", "columnconfigure", box, 0, "-weight", 1, "-uniform", "lists"});
    tk.call({"grid", "columnconfigure", box, 2, "-weight", 1, "-uniform", "lists"});
    tk.call({"grid", "rowconfigure", box, 0, "-weight", 1});
    const auto list_frame = [&](const char* name, const char* title, int column, tk::Widget& list) {
        const tk::Widget f = box.child(name);
        tk.call({"frame", f, "-background", SURFACE});
        tk.call({"grid", f, "-row", 0, "-column", column, "-sticky", "nsew"});
        const tk::Widget t = f.child("title");
        tk.call({"label", t, "-text", title, "-background", SURFACE, "-foreground", INK, "-font", tk_font(FONT, 9),
                 "-anchor", "w"});
        tk.call({"pack", t, "-fill", "x"});
        list = f.child("list");
        tk.call({"listbox", list, "-selectmode", "extended", "-height", 7, "-exportselection", 0, "-font",
                 tk_font(FONT, 9), "-background", "#ffffff", "-foreground", INK, "-selectbackground", PRIMARY,
                 "-selectforeground", "#ffffff", "-highlightthickness", 1, "-highlightbackground", BORDER,
                 "-relief", "flat", "-borderwidth", 0});
        tk.call({"pack", list, "-fill", "both", "-expand", 1});
    };
    list_frame("available_frame", "Available members", 0, available_);
    const tk::Widget actions_frame = box.child("assignment_actions");
    tk.call({"frame", actions_frame, "-background", SURFACE});
    tk.call({"grid", actions_frame, "-row", 0, "-column", 1, "-padx", 10});
    add_button_ = actions_frame.child("add");
    remove_button_ = actions_frame.child("remove");
    for (const auto& [button, text, fn] :
         {std::tuple{add_button_, "Add  \u203a", std::function<void()>([this] { add_members(); })},
          std::tuple{remove_button_, "\u2039  Remove", std::function<void()>([this] { remove_members(); })}}) {
        ui_tk::soft_button(tk, button, text, command(fn));
        tk.call({button, "configure", "-cursor", "hand2"});
        tk.call({"pack", button, "-fill", "x", "-pady", 4});
    }
    list_frame("current_frame", "Applied to this section", 2, current_);
    refresh_assignments();

    form_ = std::make_unique<DimensionForm>(tk, *this, frame);
    shape_->on_write([this](const std::string&) { form_->rebuild(shape_->get()); });
    form_->rebuild(shape_->get(), params);
}

void SectionPropertiesDialog::sync_primary() {
    if (!primary_button()) return;
    const std::string selected = interp().call({notebook_, "select"}).str();
    interp().call({*primary_button(), "configure", "-text",
                   selected == edit_tab_.path() ? "Save Edit" : "Edit Properties"});
}

void SectionPropertiesDialog::primary_action() {
    if (interp().call({notebook_, "select"}).str() == edit_tab_.path()) {
        save_edit();
        return;
    }
    interp().call({notebook_, "select", edit_tab_});
}

void SectionPropertiesDialog::refresh_view() {
    draw_section_preview(interp(), preview_, *section_);
    std::optional<std::string> material;
    if (section_->material_id) {
        for (const auto& m : logic::list_materials()) {
            if (m.id == *section_->material_id) {
                material = m.name;
                break;
            }
        }
    }
    view_text_->set(logic::section_summary_text(*section_, material,
                                                logic::members_assigned_to_section(section_->id),
                                                [this](std::int64_t id) { return member_name(id); }));
}

void SectionPropertiesDialog::refresh_assignments() {
    const std::vector<std::int64_t> all = drawing_member_ids(app_);
    const std::set<std::int64_t> drawing(all.begin(), all.end());
    for (auto it = applied_.begin(); it != applied_.end();) {
        it = drawing.contains(*it) ? std::next(it) : applied_.erase(it);
    }
    tk::Interp& tk = interp();
    tk.call({available_, "delete", 0, "end"});
    tk.call({current_, "delete", 0, "end"});
    available_rows_.clear();
    current_rows_.clear();
    for (std::int64_t id : all) {
        const bool applied = applied_.contains(id);
        tk.call({applied ? current_ : available_, "insert", "end", member_name(id)});
        (applied ? current_rows_ : available_rows_).push_back(id);
    }
}

std::string SectionPropertiesDialog::member_name(std::int64_t id) {
    return app_.hooks.view.member_name ? app_.hooks.view.member_name(app_, id) : "M" + core::num::integer(id);
}

std::vector<std::int64_t> SectionPropertiesDialog::selected_ids(const tk::Widget& list) {
    const std::vector<std::int64_t>& rows = list == current_ ? current_rows_ : available_rows_;
    std::vector<std::int64_t> out;
    for (long long index : interp().call({list, "curselection"}).as_ints()) {
        if (index >= 0 && static_cast<std::size_t>(index) < rows.size()) out.push_back(rows[static_cast<std::size_t>(index)]);
    }
    return out;
}

void SectionPropertiesDialog::add_members() {
    for (std::int64_t id : selected_ids(available_)) applied_.insert(id);
    refresh_assignments();
}

void SectionPropertiesDialog::remove_members() {
    for (std::int64_t id : selected_ids(current_)) applied_.erase(id);
    refresh_assignments();
}

void SectionPropertiesDialog::save_edit() {
    const std::string shape = shape_->get();
    const auto spec = logic::section_shape_spec(shape);
    const std::int64_t id = section_->id;
    const std::vector<std::int64_t> stored = logic::members_assigned_to_section(id);
    std::vector<std::int64_t> touched(applied_.begin(), applied_.end());
    touched.insert(touched.end(), stored.begin(), stored.end());
    const PropertySnapshot before = PropertySnapshot::take({id}, {}, touched);
    logic::SectionPtr record;
    try {
        const logic::DimensionValues values = read_dimensions(*form_, spec);
        check_geometry(*form_, spec.type, values);
        const double rotation = read_rotation(*rotation_, rotation_entry_);
        std::string name = strip(name_->get());
        if (name.empty()) name = "Section";
        record = std::make_shared<logic::Section>(id, name, spec.type, params_of(values, rotation), 0.0, 0.0);
        record->material_id = material_of(material_labels_, material_->get());
        record->family = shape;
        save_if_sized(record);
    } catch (const FormError& e) {
        set_error(e.message.empty() ? "Enter valid dimensions and rotation." : e.message, e.entry);
        return;
    }
    section_ = record;
    logic::assign_section_to_members(id, std::vector<std::int64_t>(applied_.begin(), applied_.end()));
    const std::vector<std::int64_t> all = drawing_member_ids(app_);
    std::vector<std::int64_t> removed;
    for (std::int64_t member : logic::members_assigned_to_section(id)) {
        if (!applied_.contains(member) && std::binary_search(all.begin(), all.end(), member)) removed.push_back(member);
    }
    logic::unassign_section_from_members(removed);
    record_property_change(app_, "Save section", before);
    refresh_sections_table(app_);
    refresh_view();
    interp().call({"wm", "title", window(), "Section Properties \u2014 " + section_->name});
    clear_error();
    app_.update_status("Section " + section_->name + " saved");
    interp().call({notebook_, "select", view_tab_});
}

}  // namespace app
