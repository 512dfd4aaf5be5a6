// The method dialog on small screens (the test runs on a 1024 × 640 and on
// a 1366 × 760 X server, the main window keeps its first size of
// 1280 × 760): the whole dialog stays on the screen, clear of its edges by
// half of what its height leaves free (room for the window's title bar and
// a panel), with its footer buttons visible, for a three-span beam and for
// a beam whose "Needs:" line would name sixty members.
//
// With QUORVANE_SHOT_DIR set, both dialogs are saved there as PNGs.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

// The main window at its own first size, larger than this screen.
class MethodDialogScreen : public test_support::MethodDialogWindowTest {
protected:

    // A continuous beam of `spans` 4 m spans on a pin and rollers, with a
    // 10 kN/m load and no section (every stiffness method needs data).
    void continuous_beam(int spans) {
        draw::DrawingStore& dg = draw::store(*window);
        for (int i = 0; i <= spans; ++i) {
            dg.add_node_direct(4.0 * i, 0.0);
            dg.supports.push_back({static_cast<draw::Id>(i + 1), i == 0 ? "Hinge" : "Roller", 90.0});
        }
        for (int i = 0; i < spans; ++i) dg.append_member_direct(4.0 * i, 0.0, 4.0 * (i + 1), 0.0);
        auto udl = std::make_shared<logic::Load>(0, "udl", "member");
        udl->w_kNpm = 10.0;
        logic::save_load(udl);
        auto copy = logic::copy_load_for_application(*udl);
        copy->start = 0.0;
        copy->end = 4.0;
        logic::apply_load_to_member(1, copy);
    }

    long long info(const char* what, const tk::Widget& w) { return interp->call({"winfo", what, w}).as_int(); }

    test_support::PrivateFolders folders;
};

TEST_F(MethodDialogScreen, FitsTheScreenWithItsButtonsVisible) {
    const long long screen_h = interp->call({"winfo", "screenheight", "."}).as_int();
    ASSERT_TRUE(screen_h == 640 || screen_h == 760) << "a small screen is needed, not " << screen_h << " px";
    // What the dialog's height leaves of the screen, half of it above and
    // half below at the least.
    const long long margin = 48;
    // The main window where the program puts it, and moved partly off the
    // bottom of the screen.
    const std::pair<int, const char*> cases[] = {{3, "+0+0"}, {60, "+0+0"}, {3, "+0+300"}, {60, "-200+300"}};
    for (const auto& [spans, place] : cases) {
        SCOPED_TRACE(std::to_string(spans) + " spans, main window at " + place);
        interp->call({"wm", "geometry", ".", std::string("1280x760") + place});
        interp->update();
        logic::reset_stores();
        window->dg = std::make_shared<draw::DrawingStore>();
        continuous_beam(spans);
        // Where the dialog is when it is first mapped.
        interp->call({"set", "::first_map", ""});
        interp->call({"bind", "Toplevel", "<Map>",
                      "if {$::first_map eq \"\" && [winfo toplevel %W] eq \"%W\"} {"
                      "set ::first_map [list [winfo rootx %W] [winfo rooty %W]]}"});
        const tk::Widget w = md::open_method_dialog(*window);
        ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "ismapped", w}).as_bool(); }));
        interp->update();
        interp->call({"bind", "Toplevel", "<Map>", ""});
        const long long sw = info("screenwidth", w), sh = info("screenheight", w);
        if (std::string(place) == "+0+0") {
            test_support::screenshot(*interp,
                                     "method_dialog_" + std::to_string(sw) + "x" + std::to_string(sh) + "_" +
                                         std::to_string(spans) + "_spans",
                                     200);
        }
        const long long x = info("rootx", w), y = info("rooty", w);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + info("width", w), sw);
        EXPECT_GE(y, margin) << "the dialog's top is " << y << " px from the screen's";
        EXPECT_LE(y + info("height", w), sh - margin)
            << "the dialog is " << info("height", w) << " px high at " << y;
        // It first appears where it stands, not at the screen's corner.
        const auto first = interp->call({"set", "::first_map"}).as_list();
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0].as_int(), x);
        EXPECT_EQ(first[1].as_int(), y);
        ui_tk::TechnicalDialog* dlg = window->dialogs().find(w.path());
        ASSERT_NE(dlg, nullptr);
        for (const auto& button : {dlg->primary_button(), dlg->cancel_button()}) {
            ASSERT_TRUE(button);
            EXPECT_TRUE(interp->call({"winfo", "viewable", *button}).as_bool());
            const long long top = info("rooty", *button), bottom = top + info("height", *button);
            EXPECT_GE(top, y);
            EXPECT_LE(bottom, y + info("height", w));
            EXPECT_LE(bottom, sh - margin);
            EXPECT_GT(info("height", *button), 10);  // not squeezed away
        }
        dlg->close();
        interp->update();
    }
}

}  // namespace
