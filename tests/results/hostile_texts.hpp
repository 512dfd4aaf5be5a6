// Hostile texts for the export tests, with what each file format reads back,
// and the independent readers of Word documents and workbooks
// (tests/results/read_export.py: xmllint, python-docx, openpyxl and
// LibreOffice).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/build_paths.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "platform/os/os.hpp"
#include "results/results_test_support.hpp"

namespace results_test {

struct Hostile {
    std::string name;
    std::string text;
    // What an XML format reads back: the characters XML 1.0 forbids gone.
    std::string xml;
    // What PDF document information reads back: no noncharacter either.
    std::string pdf;
    // What a DXF reader reads back after the 10 characters of "Material: ",
    // surrogate pairs joined: line breaks as blanks, a value of at most 255
    // characters.
    std::string dxf;
};

// "Spán·": five code points, seven bytes of UTF-8, five in Windows-1252.
inline std::string spans(int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += "Sp\u00e1n\u00b7";
    return out;
}

inline std::vector<Hostile> hostile_texts() {
    const auto same = [](std::string name, const std::string& t) { return Hostile{std::move(name), t, t, t, t}; };
    const std::string emoji = "Beam \U0001F3D7\uFE0F \U0001F469\U0001F3FD\u200D\U0001F527 \u2705 \U0001F1E9\U0001F1EA";
    const std::string bidi =
        "\u062C\u0633\u0631 \u05D1\u05D8\u05D5\u05DF \u202Eevil\u202C \u2066iso\u2069 \u200F\u200E\u061C \u202B\u202A\u202D";
    const std::string replaced = "Beam \uFFFD end \uFFFD \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD";
    return {
        {"control characters", "Beam\x01\x02\x07\x08\x0B\x0C\x1B\x1F\x7F end\tA\nB\rC", "Beam\x7F end\tA\nB\rC",
         "Beam\x7F end\tA\nB\rC", "Beam\x7F end\tA B C"},
        same("XML markup", "<b>&amp;\"'</b> ]]> <![CDATA[x]]> <?pi x?> <!-- c --> &#1; &bogus;"),
        same("escapes",
             "Beam _x0041_ and _x005F_ end, _x00e9_ _x000D_ _X0041_ _x41_ __x0042__ \\U+0041 \\u+00e9 \\U+12 m^2 ^J"),
        {"noncharacters", "A\uFFFE B\uFFFF C\uFDD0 D\U0010FFFF E\U0001FFFE F", "A B C\uFDD0 D\U0010FFFF E\U0001FFFE F",
         "A B C D E F", "A B C D E F"},
        // 255 characters of DXF text: 10 of "Material: ", then 49 × 5.
        {"5,000 characters", spans(1000), spans(1000), spans(1000), spans(49)},
        same("emoji", emoji),
        same("right-to-left and bidi controls", bidi),
        {"invalid UTF-8", "Beam \xC3 end \xFF \xED\xA0\x80 \xC0\xAF", replaced, replaced, replaced},
    };
}

// `text` with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What read_export.py found in `packages` (.docx and .xlsx files), one entry
// per file in order; a failed run is a test failure and an empty list.
inline core::Value read_packages(const std::filesystem::path& folder, const std::vector<std::string>& packages) {
    const std::filesystem::path script =
        std::filesystem::path(core::build_paths::source_root()) / "tests" / "results" / "read_export.py";
    const std::filesystem::path found = folder / "found.json";
    std::string cmd = "/usr/bin/python3 " + results_test::quoted(script) + " " + results_test::quoted(found);
    for (const std::string& p : packages) cmd += " " + results_test::quoted(p);
    int status = -1;
    const std::string out = run(cmd + " 2>&1", &status);
    if (status != 0) {
        ADD_FAILURE() << out << "(python3-docx, python3-openpyxl, libxml2-utils and LibreOffice come with scripts/setup)";
        return core::Value::List{};
    }
    return core::json::parse(platform::os::read_file(found));
}

}  // namespace results_test
