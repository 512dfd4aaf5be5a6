// The predefined-structure commands of the main window: each asks the
// dimensions in its form, arms a one-click placement (app.loads.pending_predef)
// and the next canvas click puts the template there; the Structure Wizard
// makes a supported frame or bridge truss with default loads and member
// properties.
//
//     app::predefined::install_predefined_hooks(hooks);   // before the window is built
//
// The armed record is a core::Value map: type ("beam", "truss", "frame",
// "cable"), kind, and per type panels/span/height/grid (truss), the beam's
// span/over/a/b, params (frame and cable), wizard_loads and
// member_ids_before.  UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/hooks.hpp"
#include "core/value.hpp"
#include "draw/template_insert.hpp"

namespace app {
class QuorvaneApp;
}

namespace app::predefined {

// Fills the ribbon's four insert commands and the click placement.
void install_predefined_hooks(Hooks& hooks);

// The window's drawing, status, undo, redraw and split hand-over.
draw::TemplateHost template_host(QuorvaneApp& app);

// The default loads of the wizard (frame: kN/m; truss: kN per joint).
struct WizardLoads {
    double dead = 5.0, live = 3.0, wind = 5.0;
};

// The armed record read with its defaults.
struct Armed {
    std::string type, kind;
    int panels = 6;
    double span = 3.0, height = 1.0, grid = 0.5;
    draw::BeamInputs beam;
    const core::Value* params = nullptr;  // into the record
    std::optional<WizardLoads> wizard_loads;
    std::vector<std::int64_t> member_ids_before;
};
Armed read_armed(const core::Value& record);

// ---- commands ----
void insert_predefined_beam(QuorvaneApp& app, const std::string& kind);
void insert_predefined_truss(QuorvaneApp& app, const std::string& kind,
                             std::optional<WizardLoads> wizard_loads = std::nullopt);
// On the wizard path places the frame at the view centre at once and
// answers whether it was placed (a refusal keeps the guard's status).
bool insert_predefined_frame(QuorvaneApp& app, const std::string& kind,
                             std::optional<WizardLoads> wizard_loads = std::nullopt);
void insert_predefined_cable(QuorvaneApp& app, const std::string& kind);
// Places the armed record at a drawing point: the note that follows
// "Placed KIND" (the wizard's defaults; empty for the rest), none when refused.
std::optional<std::string> insert_predefined_at(QuorvaneApp& app, const core::Value& record, double wx, double wy);
// A frame of eight grid steps at the snapped centre of the view.
bool insert_frame_at_view_centre(QuorvaneApp& app, const std::string& kind);
// A fixed six-panel truss (12 by 3 grid steps) over the snapped view centre,
// drawn through the joint and member commands (each with its own undo
// entry); the kind is not read.  Its zig-zag web leaves five chord joints
// unbraced (a mechanism): no command offers it.
void insert_default_truss_at_view_centre(QuorvaneApp& app, const std::string& kind);

// ---- wizard defaults ----
// Force angle (degrees, 0 right, 90 up, in [0, 360)) at a joint of the member
// (drawing coordinates, y down) for "down" or "right".
double normal_angle(double x0, double y0, double x1, double y1, std::string_view direction);
// Material and section for the members (reusing usable ones).
void ensure_wizard_member_properties(const std::vector<std::int64_t>& member_ids);
// Loads and properties on the members not in `member_ids_before`; the
// note for the status line ("" when none was created).  The changes join
// the newest undo entry (the placement's).
std::string apply_structure_wizard_defaults(QuorvaneApp& app, const std::string& structure_type,
                                            const std::vector<std::int64_t>& member_ids_before,
                                            const WizardLoads& loads);

// ---- the wizard window (structure_wizard_tk.cpp) ----
// Opens "Structure Wizard" and returns at once.
platform::tk::Widget open_structure_wizard(QuorvaneApp& app);

}  // namespace app::predefined
