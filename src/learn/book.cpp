#include "learn/book.hpp"

#include <glib.h>

#include <mutex>
#include <optional>
#include <type_traits>

#include "learn/loader.hpp"

namespace learn {

namespace {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string_view kind_name(const Block& block) noexcept { return KINDS[block.index()]; }

// --- makers -------------------------------------------------------------------

Block h(std::string text) { return H{std::move(text)}; }
Block p(std::string text) { return P{std::move(text)}; }
Block eq(std::string tex, std::string caption) { return Eq{std::move(tex), std::move(caption)}; }
Block note(std::string title, std::string text) { return Note{std::move(title), std::move(text)}; }
Block caution(std::string text) { return Caution{std::move(text)}; }
Block ask(std::string question, std::string answer) { return Ask{std::move(question), std::move(answer)}; }
Block table(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows, std::string caption) {
    return Table{std::move(headers), std::move(rows), std::move(caption)};
}
Block fig(std::shared_ptr<const FigureSpec> spec, std::string caption) {
    return Fig{std::move(spec), std::move(caption)};
}
Block step(std::string text) { return Step{std::move(text)}; }
Block app(std::string text) { return App{std::move(text)}; }
Block example(std::string title, std::vector<Block> blocks) { return Example{std::move(title), std::move(blocks)}; }

// --- records ------------------------------------------------------------------

const std::vector<Block>& Section::block_list() const {
    static const std::vector<Block> none;
    return blocks ? *blocks : none;
}

bool operator==(const Section& a, const Section& b) {
    return a.id == b.id && a.title == b.title && a.summary == b.summary && a.block_list() == b.block_list() &&
           a.part == b.part && a.number == b.number;
}

ChapterNotFound::ChapterNotFound(std::string id) : core::KeyError("'" + id + "'"), id_(std::move(id)) {}

BookLoadError::BookLoadError(std::filesystem::path file, std::string reason)
    : core::ValueError(file.string() + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

std::string load_failure_text(const BookLoadError& error) {
    return "The Learn book could not be loaded.\n" + error.file().string() + ": " + error.reason();
}

// --- index --------------------------------------------------------------------

namespace {

// The content, read once; a failed read is not kept, so the next call tries
// again (and reports again).
const std::vector<PartContent>& content() {
    static std::mutex mutex;
    static std::optional<const std::vector<PartContent>> loaded;
    std::lock_guard lock(mutex);
    if (!loaded) {
        const std::filesystem::path folder = content_folder();
        if (folder.empty())
            throw BookLoadError(std::filesystem::path("learn") / "foundations.json",
                                "No data folder holds the Learn book's files.");
        loaded.emplace(load_content(folder));
    }
    return *loaded;
}

void append_texts(const std::vector<Block>& blocks, std::string& out, bool& first) {
    const auto add = [&](std::string_view text) {
        if (!first) out += '\n';
        out += text;
        first = false;
    };
    const auto join = [](const std::vector<std::string>& items) {
        std::string s;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) s += ' ';
            s += items[i];
        }
        return s;
    };
    for (const Block& block : blocks) {
        std::visit(Overloaded{
                       [&](const H& b) { add(b.text); },
                       [&](const P& b) { add(b.text); },
                       [&](const Eq& b) {
                           add(b.tex);
                           add(b.caption);
                       },
                       [&](const Note& b) {
                           add(b.title);
                           add(b.text);
                       },
                       [&](const Caution& b) { add(b.text); },
                       [&](const Ask& b) {
                           add(b.question);
                           add(b.answer);
                       },
                       [&](const Table& b) {
                           add(join(b.headers));
                           for (const auto& row : b.rows) add(join(row));
                           add(b.caption);
                       },
                       [&](const Fig& b) { add(b.caption); },
                       [&](const Example& b) {
                           add(b.title);
                           append_texts(b.blocks, out, first);
                       },
                       [&](const Step& b) { add(b.text); },
                       [&](const App& b) { add(b.text); },
                   },
                   block);
    }
}

void append_equations(const std::vector<Block>& blocks, std::vector<std::string>& out) {
    for (const Block& block : blocks) {
        if (const auto* e = std::get_if<Eq>(&block))
            out.push_back(e->tex);
        else if (const auto* x = std::get_if<Example>(&block))
            append_equations(x->blocks, out);
    }
}

void append_utf8(std::string& out, gunichar c) {
    char buf[8];
    const int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<BookPart> number_parts(const std::vector<PartContent>& content) {
    std::vector<BookPart> out;
    out.reserve(content.size());
    for (std::size_t k = 0; k < content.size(); ++k) {
        const PartContent& unit = content[k];
        BookPart part{unit.id, "Part " + std::to_string(k + 1) + " \u00B7 " + unit.title, unit.intro, {}};
        part.sections.reserve(unit.sections.size());
        for (std::size_t j = 0; j < unit.sections.size(); ++j) {
            const Section& s = unit.sections[j];
            part.sections.push_back(Section{s.id, s.title, s.summary, s.blocks, unit.id,
                                            std::to_string(k + 1) + "." + std::to_string(j + 1)});
        }
        out.push_back(std::move(part));
    }
    return out;
}

std::vector<BookPart> parts() { return number_parts(content()); }

std::vector<Section> sections() {
    std::vector<Section> out;
    for (BookPart& part : parts())
        for (Section& s : part.sections) out.push_back(std::move(s));
    return out;
}

Section section(std::string_view section_id) {
    for (Section& s : sections())
        if (s.id == section_id) return std::move(s);
    throw ChapterNotFound(std::string(section_id));
}

BookPart part_of(std::string_view section_id) {
    for (BookPart& part : parts())
        for (const Section& s : part.sections)
            if (s.id == section_id) return std::move(part);
    throw ChapterNotFound(std::string(section_id));
}

std::string plain_text(const Section& s) {
    std::string joined = s.title + '\n' + s.summary;
    bool first = false;
    append_texts(s.block_list(), joined, first);
    std::string out;
    out.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '*' && i + 1 < joined.size() && joined[i + 1] == '*') {
            ++i;
            continue;
        }
        out += joined[i];
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += *p++;  // not UTF-8: the byte as it is
            continue;
        }
        if (c == 0x0130) {
            // The one unconditional full mapping longer than one character:
            // capital I with dot above -> i + combining dot above.
            out += 'i';
            append_utf8(out, 0x0307);
        } else {
            append_utf8(out, g_unichar_tolower(c));
        }
        p = g_utf8_next_char(p);
    }
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            current += *p++;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        // Unicode white space, and the separators U+001C..U+001F as well.
        if (g_unichar_isspace(c) || (c >= 0x1C && c <= 0x1F) || c == 0x85) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current.append(p, next);
        }
        p = next;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::vector<Section> search_in(const std::vector<Section>& chapters, std::string_view query) {
    const std::vector<std::string> wanted = words(lower(query));
    if (wanted.empty()) return chapters;
    std::vector<Section> out;
    for (const Section& s : chapters) {
        const std::string text = lower(plain_text(s));
        bool all = true;
        for (const std::string& w : wanted) {
            if (text.find(w) == std::string::npos) {
                all = false;
                break;
            }
        }
        if (all) out.push_back(s);
    }
    return out;
}

std::vector<Section> search(std::string_view query) { return search_in(sections(), query); }

std::vector<std::string> equations(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    append_equations(blocks, out);
    return out;
}

std::vector<std::string> equations() {
    std::vector<std::string> out;
    for (const Section& s : sections()) append_equations(s.block_list(), out);
    return out;
}

}  // namespace learn
