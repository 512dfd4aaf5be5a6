// A layout's helpers paint its cover and its first content page's blocks
// ahead, once they have no figure left to draw: the pages are those of a
// layout that leaves all its painting for later, painted once or anew.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include "app/commands.hpp"
#include "support/same_pages.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

struct PaintsAhead {
    explicit PaintsAhead(bool on) { pl::detail::set_first_pages_painted_ahead(on); }
    ~PaintsAhead() { pl::detail::set_first_pages_painted_ahead(true); }
    PaintsAhead(const PaintsAhead&) = delete;
    PaintsAhead& operator=(const PaintsAhead&) = delete;
};

sch::DocumentPtr solution_of(const model::structure::StructuralModel& model) {
    const auto run = app::commands::run_analysis(model, "direct_stiffness");
    EXPECT_TRUE(run->ok) << run->message;
    return app::commands::build_solution(model, *run, "student");
}

}  // namespace

TEST(FirstPagesPaintedAhead, ThePagesAreThoseOfALayoutThatPaintsThemLater) {
    struct Case {
        std::string name;
        std::function<model::structure::StructuralModel()> model;
    };
    const std::vector<Case> cases = {
        {"a portal frame", [] { return test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0); }},
        {"a 5 x 5 frame", [] { return test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0); }},
        {"a continuous beam", [] { return test_support::continuous_beam_with_a_couple(); }},
    };
    for (const Case& c : cases)
        for (const double s : {1.5, 2.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(s));
            const auto model = c.model();
            std::vector<pl::Page> later;
            {
                const PaintsAhead off(false);
                later = pl::layout(solution_of(model), s);
            }
            const std::vector<pl::Page> ahead = pl::layout(solution_of(model), s);
            ASSERT_GT(ahead.size(), 2u);
            // (Painted anew first: the blocks painted ahead serve one
            // painting, and the next paints them again.)
            for (std::size_t k = 0; k < 2; ++k) {
                const std::optional<pl::Page> fresh = ahead[k].paint_once(), known = later[k].paint_once();
                if (!fresh || !known) continue;
                EXPECT_TRUE(fresh->image.decode().same_pixels(known->image.decode())) << "page " << k + 1;
            }
            test_support::expect_same_pages(ahead, later);
        }
}
