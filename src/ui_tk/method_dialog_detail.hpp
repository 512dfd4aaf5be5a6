// The state that the operations of one opening of the method dialog share,
// and those operations, for the module's own files and its tests.
//
// Each opening makes one MethodDialogState and hands a shared_ptr of it to
// every command it registers (rows, deflection choices, "Pick on canvas…",
// Run analysis); those commands belong to the dialog, so the state goes
// when the dialog is freed (after its window is gone).  A running
// section-cut pick holds it too, until the pick ends.  The Tk variables and
// the widgets are the dialog's: every operation first checks `alive()`, and
// once the window is gone it does nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "platform/tk/bridge.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {
class QuorvaneApp;
}

namespace ui_tk::method_dialog {

struct MethodDialogState {
    app::QuorvaneApp* app = nullptr;
    model::structure::ModelPtr model;
    engine::types::ClassificationPtr cls;
    std::weak_ptr<TechnicalDialog> dialog;
    platform::tk::Widget win;
    int wrap_width = 260;
    platform::tk::Widget outer;
    platform::tk::Var* primary = nullptr;     // the dialog's variable: selected primary code, "" for none
    platform::tk::Var* deflection = nullptr;  // the dialog's variable: selected deflection code, "" for none
    std::vector<int> cut_members;             // changed in place only
    std::optional<platform::tk::Widget> run_btn;
    platform::tk::Widget prim_frame;
    // The cut line's place under the primary methods, kept at the line's
    // height while it is hidden so that no row below moves (empty when the
    // method of sections is not offered).
    platform::tk::Widget cut_slot;
    int cut_height = 0;
    platform::tk::Widget cut_row;
    platform::tk::Widget cut_label;
    platform::tk::Widget defl_frame;
    // One radio button per deflection method, built once: (code, button).
    std::vector<std::pair<std::string, platform::tk::Widget>> defl_rows;
    platform::tk::Widget defl_note;
    // Whether the user picked the deflection method in this dialog: until
    // then the dialog picks one that suits the model (default_deflection).
    bool deflection_chosen = false;
    // The warning under the deflection list when the chosen one is slow.
    platform::tk::Widget slow_note;
    // Whether the user picked the primary method in this dialog (or in the
    // one that "Use default values…" closed): only such a pick is carried
    // into the dialog that opens once the defaults are in.
    bool primary_chosen = false;
    // The primary method the dialog selects by itself, without a last choice.
    std::string default_primary;
    // The one-shot grab taken when the window is mapped again after a pick.
    platform::tk::Binding map_grab;

    // The dialog while its window is still there; null afterwards.
    std::shared_ptr<TechnicalDialog> live_dialog() const;
    bool alive() const { return live_dialog() != nullptr; }
};

using StatePtr = std::shared_ptr<MethodDialogState>;

// Places or hides the cut line, rebuilds the deflection choices and enables
// Run analysis for a selectable method.  Nothing once the window is gone.
void refresh(const StatePtr& state);
// Builds the deflection radio buttons once and enables those offered for
// the current primary method; the rows keep their places.  Until the user
// picks one, the choice is the one that suits the model.
void build_deflection(const StatePtr& state);
// Shows or clears the slow-method warning for the chosen deflection.
void update_slow_note(const StatePtr& state);
// "Pick on canvas…": hides the dialog and starts a pick that refills
// `cut_members` on Enter.
void pick_cut(const StatePtr& state);
// Shows the dialog again and takes the grab back; nothing for a window
// that is gone.
void return_to_dialog(const StatePtr& state);
// "Run analysis": remembers the choice and the cut, closes the dialog and
// runs the analysis.  Nothing while the button is disabled.
void run(const StatePtr& state);

}  // namespace ui_tk::method_dialog
