// The dimension dialog shell and the number prompt, driven by generated
// key events while the blocking calls wait for their windows.
#include "ui_tk/predefined_dialogs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "solver/cable.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using test_support::pump_until;

namespace {

class Host : public ui_tk::DialogHost {
public:
    explicit Host(tk::Interp& interp) : interp_(interp) {}
    tk::Interp& interp() override { return interp_; }
    tk::Widget root_window() const override { return interp_.root(); }
    void center_dialog(const tk::Widget& window) override { ui_tk::centre_over(interp_, window, interp_.root()); }

private:
    tk::Interp& interp_;
};

class PredefinedDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "900x600+40+40"});
        interp->update();
        host = std::make_unique<Host>(*interp);
    }
    void TearDown() override {
        host.reset();
        interp.reset();
    }
    // The one dialog open on the host.
    ui_tk::TechnicalDialog* only_dialog() {
        for (const std::string& w : interp->call({"winfo", "children", "."}).as_strings()) {
            if (auto* d = host->dialogs().find(w)) return d;
        }
        return nullptr;
    }
    // Runs `steps` one after another from timers while the caller blocks.
    void script(std::vector<std::function<void()>> steps) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto index = std::make_shared<std::size_t>(0);
        auto next = std::make_shared<std::function<void()>>();
        *next = [this, shared, index, next] {
            if (*index >= shared->size()) return;
            // Each step acts on the open dialog: until it shows, wait for it.
            if (only_dialog() != nullptr) (*shared)[(*index)++]();
            timers.push_back(interp->after(30, *next));
        };
        timers.push_back(interp->after(30, *next));
    }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
    }
    void key(const tk::Widget& w, const char* sequence) {
        interp->call({"focus", "-force", w});
        interp->update();
        interp->call({"event", "generate", w, sequence});
    }
    std::string border(const tk::Widget& entry) { return interp->call({entry, "cget", "-highlightbackground"}).str(); }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Host> host;
    std::vector<tk::Timer> timers;
};

}  // namespace

// Initial value in %g, a refusal from the bounds marks the entry and keeps
// the prompt open, an accepted whole number comes back as a double.
TEST_F(PredefinedDialogs, AskNumberRefusesThenAccepts) {
    std::string shown, error, marked, title;
    ui_tk::NumberPrompt* prompt = nullptr;
    script({
        [&] {
            prompt = static_cast<ui_tk::NumberPrompt*>(only_dialog());
            ASSERT_NE(prompt, nullptr);
            title = interp->call({"wm", "title", prompt->window()}).str();
            shown = interp->call({prompt->entry(), "get"}).str();
            type(prompt->entry(), "-360.5");
            key(prompt->entry(), "<Return>");
        },
        [&] {
            error = prompt->error_var().get();
            marked = border(prompt->entry());
            type(prompt->entry(), " 90 ");
            key(prompt->entry(), "<Return>");
        },
    });
    const std::optional<double> got = ui_tk::ask_number(*host, "Support Angle", "Support angle", 1234567.0,
                                                        {.unit = "deg", .low = -360.0, .high = 360.0});
    EXPECT_EQ(title, "Support Angle");
    EXPECT_EQ(shown, "1.23457e+06");
    EXPECT_EQ(error, "Support angle: must be at least -360.");
    EXPECT_EQ(marked, std::string(ui_tk::ERROR));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 90.0);
}

TEST_F(PredefinedDialogs, AskNumberBoundsInclusiveAndCancel) {
    for (const char* text : {"-360", "360"}) {
        script({[&] {
            auto* p = static_cast<ui_tk::NumberPrompt*>(only_dialog());
            type(p->entry(), text);
            key(p->entry(), "<Return>");
        }});
        EXPECT_EQ(ui_tk::ask_number(*host, "Angle", "Angle", 0.0, {.low = -360.0, .high = 360.0}),
                  std::stod(text));
    }
    std::string shown;
    bool subtitle = true;
    script({[&] {
        auto* p = static_cast<ui_tk::NumberPrompt*>(only_dialog());
        shown = interp->call({p->entry(), "get"}).str();
        subtitle = interp->exists(p->window().child("header").child("heading").child("subtitle"));
        key(p->entry(), "<Escape>");
    }});
    EXPECT_FALSE(ui_tk::ask_number(*host, "Angle", "Angle", 0.00001).has_value());
    EXPECT_EQ(shown, "1e-05");
    EXPECT_FALSE(subtitle);
}

// The shell: hook variables come first and a row of the same key replaces
// one in place; defaults and typed spaces reach `collect` as typed; a
// refusal shows the message with no entry marked; the next Continue wins.
TEST_F(PredefinedDialogs, DimensionDialogCollectsInOrder) {
    std::vector<std::vector<std::pair<std::string, std::string>>> calls;
    std::string error;
    std::vector<std::string> borders;
    std::string caption;
    ui_tk::DimensionDialog* dialog = nullptr;
    const ui_tk::BuildExtra hook = [](ui_tk::TechnicalDialog& d, int row, ui_tk::DimensionMaps& maps) {
        maps.variables.insert_or_assign("mode", &d.var("Sag below the chord"));
        maps.variables.insert_or_assign("span", &d.var("hook span"));
        return row;
    };
    script({
        [&] {
            dialog = static_cast<ui_tk::DimensionDialog*>(only_dialog());
            ASSERT_NE(dialog, nullptr);
            caption = interp->call({dialog->maps().labels.at("height"), "cget", "-text"}).str();
            key(dialog->maps().entries.at("span"), "<Return>");
        },
        [&] {
            error = dialog->error_var().get();
            for (const auto& [key, e] : dialog->maps().entries) borders.push_back(border(e));
            type(dialog->maps().entries.at("height"), " 3 ");
            key(dialog->maps().entries.at("height"), "<Return>");
        },
    });
    const auto result = ui_tk::_dialog<double>(
        *host, "Truss Dimensions", "Enter the dimensions.", {{"span", "Span (m)", "12.0"}, {"height", "Height (m)", "x"}},
        std::function<double(const ui_tk::DimensionValues&)>([&](const ui_tk::DimensionValues& v) {
            calls.emplace_back(v.begin(), v.end());
            if (v.at("height") == "x") throw core::ValueError("Height: enter a number.");
            return 42.0;
        }),
        hook);
    ASSERT_EQ(calls.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> first = {
        {"mode", "Sag below the chord"}, {"span", "12.0"}, {"height", "x"}};
    EXPECT_EQ(calls[0], first);
    EXPECT_EQ(calls[1][2].second, " 3 ");
    EXPECT_EQ(caption, "Height (m)");
    EXPECT_EQ(error, "Height: enter a number.");
    for (const std::string& b : borders) EXPECT_NE(b, std::string(ui_tk::ERROR));
    EXPECT_EQ(result, 42.0);
}

TEST_F(PredefinedDialogs, DimensionDialogCancelAndEmpty) {
    int calls = 0;
    const auto collect = std::function<int(const ui_tk::DimensionValues&)>([&](const ui_tk::DimensionValues& v) {
        ++calls;
        return static_cast<int>(v.size());
    });
    script({[&] { key(only_dialog()->window(), "<Escape>"); }});
    EXPECT_FALSE(ui_tk::_dialog<int>(*host, "Frame", "intro", {{"bay", "Bay", "6"}}, collect).has_value());
    EXPECT_EQ(calls, 0);

    bool focused_entry = true;
    script({[&] {
        auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
        focused_entry = d->first_entry().has_value();
        key(d->window(), "<Return>");
    }});
    EXPECT_EQ(ui_tk::_dialog<int>(*host, "Frame", "intro", {}, collect), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(focused_entry);
}

// ---- the dimension forms ---------------------------------------------------

namespace {
std::string text_of(tk::Interp& interp, const tk::Widget& w) { return interp.call({w, "cget", "-text"}).str(); }
std::string state_of(tk::Interp& interp, const tk::Widget& w) { return interp.call({w, "cget", "-state"}).str(); }
}  // namespace

// The check box disables both angle entries and keeps their text; with it
// cleared an empty A and 30 in B give (none, 30).
TEST_F(PredefinedDialogs, BeamFormAnglesFollowTheCheckBox) {
    std::string shown_span, first_state, state_after, error;
    script({
        [&] {
            auto* f = static_cast<ui_tk::BeamForm*>(only_dialog());
            shown_span = interp->call({f->span_entry(), "get"}).str();
            first_state = state_of(*interp, f->a_entry());
            test_support::screenshot(*interp, "predefined_beam_form", 200);
            f->use_default_var().set(false);
            state_after = state_of(*interp, f->b_entry());
            type(f->b_entry(), "30");
            type(f->a_entry(), "400");
            f->continue_drawing();
            error = f->error_var().get();
            type(f->a_entry(), "");
            f->continue_drawing();
        },
    });
    const auto beam = ui_tk::ask_beam(*host, "Beam Dimensions", 12.3456789, 1.0);
    EXPECT_EQ(shown_span, "12.3457");
    EXPECT_EQ(first_state, "disabled");
    EXPECT_EQ(state_after, "normal");
    EXPECT_EQ(error, "Support A angle: must be 360 or less.");
    ASSERT_TRUE(beam);
    EXPECT_FALSE(beam->use_def);
    EXPECT_FALSE(beam->a);
    EXPECT_EQ(beam->b, 30.0);
    EXPECT_EQ(beam->span, 12.3457);

    // Checked again: texts stay, angles are not read.
    script({[&] {
        auto* f = static_cast<ui_tk::BeamForm*>(only_dialog());
        f->use_default_var().set(false);
        type(f->a_entry(), "junk");
        f->use_default_var().set(true);
        EXPECT_EQ(interp->call({f->a_entry(), "get"}).str(), "junk");
        f->continue_drawing();
    }});
    const auto again = ui_tk::ask_beam(*host, "Beam Dimensions");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->use_def);
    EXPECT_FALSE(again->a || again->b);
}

TEST_F(PredefinedDialogs, TrussAndFrameForms) {
    std::vector<std::string> shown;
    std::string title;
    script({[&] {
        auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
        for (const char* key : {"panels", "span", "height"}) {
            shown.push_back(interp->call({d->maps().entries.at(key), "get"}).str());
        }
        title = interp->call({"wm", "title", d->window()}).str();
        test_support::screenshot(*interp, "predefined_truss_form", 200);
        type(d->maps().entries.at("panels"), "61");
        d->continue_drawing();
        EXPECT_EQ(d->error_var().get(), "Number of panels: must be 60 or less.");
        type(d->maps().entries.at("panels"), "4");
        d->continue_drawing();
    }});
    const auto truss = ui_tk::ask_truss(*host, "Roof Dimensions");
    EXPECT_EQ(shown, (std::vector<std::string>{"6", "12", "3"}));
    EXPECT_EQ(title, "Roof Dimensions");
    ASSERT_TRUE(truss);
    EXPECT_EQ(truss->panels, 4);

    std::vector<std::string> keys;
    script({[&] {
        auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
        title = interp->call({"wm", "title", d->window()}).str();
        keys = d->values().keys();
        test_support::screenshot(*interp, "predefined_frame_form", 200);
        d->continue_drawing();
    }});
    const auto frame = ui_tk::ask_frame(*host, "Portal (Multi-Bay)");
    EXPECT_EQ(title, "Portal (Multi-Bay) Dimensions");
    EXPECT_EQ(keys, (std::vector<std::string>{"bays", "bay", "height"}));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->at("bays"), 2.0);
}

// A length no sag of the double range gives back is refused in the form
// (a 20 m span and 1e160 m of cable once came back with a sag of another
// length); a sound length then draws the cable.
TEST_F(PredefinedDialogs, CableLengthTooLargeIsRefusedInTheForm) {
    std::string error;
    script({
        [&] {
            auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
            d->maps().variables.at("mode")->set(std::string(model::predefined::LENGTH));
            type(d->maps().entries.at("size"), "1e160");
            d->continue_drawing();
        },
        [&] {
            auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
            error = d->error_var().get();
            test_support::screenshot(*interp, "predefined_cable_too_long", 200);
            type(d->maps().entries.at("size"), "21");
            d->continue_drawing();
        },
    });
    const auto cable = ui_tk::ask_cable(*host, "parabolic");
    // Past any structure: refused by the field before the cable is solved.
    EXPECT_EQ(error, "Cable length: must be 10000 m or less.");
    ASSERT_TRUE(cable);
    EXPECT_EQ(cable->span, 20.0);
    // About √(3·L·(S − L)/8) = √7.5 m below the chord for a shallow parabola.
    EXPECT_NEAR(cable->sag, std::sqrt(7.5), 0.1);
}

// The shape choice relabels the size row and greys the sag location; the
// defaults give the 2 m sag of a 20 m parabolic cable.
TEST_F(PredefinedDialogs, CableFormShapeChoice) {
    std::string title, load_label, size_label, sag_x_colour, sag_x_state, size_back, colour_back;
    script({[&] {
        auto* d = static_cast<ui_tk::DimensionDialog*>(only_dialog());
        title = interp->call({"wm", "title", d->window()}).str();
        load_label = text_of(*interp, d->maps().labels.at("w"));
        d->maps().variables.at("mode")->set(std::string(model::predefined::LENGTH));
        size_label = text_of(*interp, d->maps().labels.at("size"));
        sag_x_colour = interp->call({d->maps().labels.at("sag_x"), "cget", "-foreground"}).str();
        sag_x_state = state_of(*interp, d->maps().entries.at("sag_x"));
        test_support::screenshot(*interp, "predefined_cable_form_length", 200);
        d->maps().variables.at("mode")->set(std::string(model::predefined::SAG));
        size_back = text_of(*interp, d->maps().labels.at("size"));
        colour_back = interp->call({d->maps().labels.at("sag_x"), "cget", "-foreground"}).str();
        d->continue_drawing();
    }});
    const auto cable = ui_tk::ask_cable(*host, "parabolic");
    EXPECT_EQ(title, "Parabolic Cable");
    EXPECT_EQ(load_label, "Uniform load per horizontal metre, w (kN/m)");
    EXPECT_EQ(size_label, "Total cable length (m)");
    EXPECT_EQ(sag_x_colour, "#94a3b8");
    EXPECT_EQ(sag_x_state, "disabled");
    EXPECT_EQ(size_back, "Sag below the chord (m)");
    EXPECT_EQ(colour_back, std::string(ui_tk::INK));
    ASSERT_TRUE(cable);
    EXPECT_EQ(cable->sag, 2.0);
    EXPECT_EQ(cable->span, 20.0);
    EXPECT_EQ(cable->points, 11);
}
