// The ids of a generated combination's factored loads, as a project file
// holds them, read alike by the project reader, the analysis, the overlays
// and the combination window: whole numbers (also written as reals) and no
// id at all are read; anything else refuses the file with one message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "draw/load_overlays.hpp"
#include "logic/load_combinations.hpp"
#include "model/from_canvas/project_model.hpp"
#include "persistence/project_format.hpp"

namespace {

namespace fs = std::filesystem;
namespace lc = logic::load_combinations;

struct ProjectFile {
    fs::path dir;
    fs::path path;
    explicit ProjectFile(const std::string& factored_loads) {
        char pattern[] = "/tmp/qv-combination-ids-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir / "combination.qvproj";
        std::ofstream(path) << R"({"format": "quorvane-project", "schema_version": 1, "canvas": {}, )"
                               R"("load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": )"
                            << factored_loads << R"(}], "_active_load_combination_id": 0, )"
                               R"("_show_load_combinations_only": true}})";
    }
    ~ProjectFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

draw::LoadSetState sets_of(const core::Value& project) {
    draw::LoadSetState s;
    const core::Value& sets = project.get("load_sets");
    s.generated_load_combinations = sets.get("_generated_load_combinations").as_list();
    s.active_load_combination_id = 0;
    s.show_load_combinations_only = true;
    return s;
}

std::string refusal(const std::string& factored_loads) {
    ProjectFile file(factored_loads);
    try {
        (void)persistence::read(file.path);
        return "OK";
    } catch (const core::ProjectError& e) {
        return e.what();
    }
}

TEST(CombinationLoadIds, WholeRealsAndMissingIdsReachEveryReader) {
    ProjectFile file(R"([{"id": -3.0, "type": "udl", "scope": "member", "member_id": 1, "w_kNpm": 12.0},)"
                     R"( {"type": "point", "scope": "node", "node_id": 2, "P_kN": 6.0},)"
                     R"( {"id": -7, "type": "point", "scope": "node", "node_id": 3, "P_kN": 1.0}])");
    const core::Value project = persistence::read(file.path);
    const draw::LoadSetState s = sets_of(project);
    const std::vector<std::int64_t> expected{-3, 0, -7};

    std::vector<std::int64_t> analysed;
    for (const auto& l : model::from_canvas::select_loads({}, s)) analysed.push_back(l->id);
    EXPECT_EQ(analysed, expected);

    std::vector<std::int64_t> drawn;
    for (const auto& d : draw::shown_loads(s, {})) drawn.push_back(d.load.id);
    EXPECT_EQ(drawn, expected);

    const auto combination = lc::GeneratedCombination::from_value(s.generated_load_combinations.at(0));
    std::vector<std::int64_t> edited;
    for (const auto& c : combination.loads) edited.push_back(c.load.id);
    EXPECT_EQ(edited, expected);
    ASSERT_EQ(combination.loads.size(), 3u);
    EXPECT_EQ(combination.loads[0].load.member_id, std::optional<std::int64_t>(1));
}

TEST(CombinationLoadIds, OtherIdsRefuseTheFileAndTheReaders) {
    const std::string range = "; ids run from -2147483647 to 2147483647.";
    const struct {
        const char* id;
        std::string shown;
    } cases[] = {
        {"1.5", "(1.5)"},
        {R"("3")", "('3')"},
        {"-2147483648", "(-2147483648)"},
        {"2147483648.0", "(2147483648)"},
    };
    for (const auto& c : cases) {
        const std::string message = "A load combination record has an id out of range " + c.shown + range;
        const std::string loads = std::string(R"([{"id": )") + c.id + R"(, "type": "point", "scope": "node"}])";
        // The file's refusal names the combination too.
        EXPECT_EQ(refusal(loads), "The load combination \"ULS-1\" has a load with an id out of range " + c.shown + range)
            << c.id;
        // A record that reaches a reader some other way is refused alike.
        const core::Value record = core::Value::Map{{"id", core::json::parse(c.id)}, {"type", "point"}, {"scope", "node"}};
        core::Value combo = core::Value::Map{{"name", "ULS-1"}, {"loads", core::Value::List{record}}};
        draw::LoadSetState s;
        s.generated_load_combinations = {combo};
        s.active_load_combination_id = 0;
        s.show_load_combinations_only = true;
        try {
            (void)model::from_canvas::select_loads({}, s);
            ADD_FAILURE() << c.id << ": no refusal";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_THROW((void)lc::GeneratedCombination::from_value(combo), core::ValueError) << c.id;
    }
}

}  // namespace
