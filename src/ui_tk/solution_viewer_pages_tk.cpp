#include "ui_tk/solution_viewer_parts.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/parallel.hpp"
#include "platform/gfx/resample.hpp"
#include "style/controls_tk.hpp"
#include "utils/applog.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace sv = solution_viewer;
namespace pl = paged_layout;
using tk::Obj;
using tk::Widget;
using viewer_parts::highlight_observer;
using viewer_parts::ignore_tk;
using viewer_parts::page_decode_observer;
using viewer_parts::sheet_rgba;

namespace {

// On the sheet of a page that is not painted yet.
constexpr const char* LAYING_OUT = "Laying out\u2026";

std::vector<std::uint8_t> rgba_bytes(const platform::gfx::RgbImage& img) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()) * 4);
    const std::uint32_t* w = img.words();
    for (std::size_t k = 0, n = out.size() / 4; k < n; ++k) {
        out[4 * k] = static_cast<std::uint8_t>(w[k] >> 16);
        out[4 * k + 1] = static_cast<std::uint8_t>(w[k] >> 8);
        out[4 * k + 2] = static_cast<std::uint8_t>(w[k]);
        out[4 * k + 3] = 255;
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> viewer_parts::sheet_rgba(const platform::gfx::RgbImage& image, int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (image.width() == w && image.height() == h) return rgba_bytes(image);
    return rgba_bytes(platform::gfx::resize_lanczos3(image, w, h));
}

// ---------------------------------------------------------------------------
// Zoom and placement

void SolutionViewer::set_zoom(double z) {
    if (!pages || pages->empty()) return;
    zoom = sv::clamp_zoom(z);
    zoom_chosen_ = true;
    tk.call({zoom_label, "configure", "-text", std::to_string(zoom_percent()) + "%"});
    zoom_job_ = tk.after(sv::ZOOM_DEBOUNCE_MS, [this] { apply_zoom(); });
}

void SolutionViewer::step_zoom(int direction) { set_zoom(sv::step_zoom(zoom, direction)); }
void SolutionViewer::actual_size() { set_zoom(1.0 / sv::BASE_SCALE); }

void SolutionViewer::fit_width() {
    if (!pages || pages->empty()) return;
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    // Pages can arrive before the window has its size: fit when it gets one.
    fit_on_size_ = width <= 1;
    if (fit_on_size_) return;
    set_zoom(sv::fit_width(width, pages->front().image.width()));
}

void SolutionViewer::flush_zoom() {
    if (zoom_job_.pending()) {
        zoom_job_.cancel();
        apply_zoom();
    }
}

void SolutionViewer::apply_zoom() { place(true); }

sv::Size SolutionViewer::page_size(int k) const {
    const auto& img = (*pages)[static_cast<std::size_t>(k)].image;
    return sv::page_size(img.width(), img.height(), zoom);
}

std::vector<sv::Size> SolutionViewer::page_sizes() const {
    std::vector<sv::Size> out;
    if (pages)
        for (int k = 0; k < static_cast<int>(pages->size()); ++k) out.push_back(page_size(k));
    return out;
}

void SolutionViewer::place(bool redraw) {
    if (!pages || pages->empty()) return;
    const std::size_t n = pages->size();
    if (redraw || photos_.size() != n) {
        drop_conversions();
        photos_.clear();  // the old photos are deleted with their handles
        photos_.resize(n);
        provisional_.assign(n, false);
        ++zoom_gen_;
        highlight_page.reset();
    }
    tk.call({canvas, "delete", "page"});
    tk.call({canvas, "delete", "pending"});
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    const auto sizes = page_sizes();
    const auto placed = sv::place_sheets(sizes, width);
    page_offsets = placed.offsets;
    page_items_.clear();
    for (std::size_t k = 0; k < n; ++k) add_sheet(k, placed.offsets[k], sizes[k]);
    show_placed(placed);
}

void SolutionViewer::add_sheet(std::size_t k, sv::Point at, sv::Size size) {
    const auto [x, y] = at;
    tk.call({canvas, "create", "rectangle", x, y, x + size.w, y + size.h, "-fill", "#ffffff", "-outline", "", "-tags",
             "page"});
    Obj item = photos_[k] ? tk.call({canvas, "create", "image", x, y, "-anchor", "nw", "-tags", "page", "-image", *photos_[k]})
                          : tk.call({canvas, "create", "image", x, y, "-anchor", "nw", "-tags", "page"});
    page_items_.push_back(item.str());
}

void SolutionViewer::show_placed(const sv::Placement& placed) {
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, placed.scroll_width, placed.scroll_height})});
    render_visible();
    schedule_rest(30);
    update_page_label();
}

void SolutionViewer::extend_sheets(std::size_t from) {
    if (!pages) return;
    const std::size_t n = pages->size();
    // Sheets placed so far stay where they are (a sheet's place depends
    // only on those above it); otherwise all are placed again.
    if (from == 0 || page_offsets.size() != from || photos_.size() != from || page_items_.size() != from) {
        place(false);
        return;
    }
    const int width = static_cast<int>(tk.call({"winfo", "width", canvas}).as_int());
    const auto sizes = page_sizes();
    const auto placed = sv::place_sheets(sizes, width);
    if (!std::equal(page_offsets.begin(), page_offsets.end(), placed.offsets.begin())) {
        place(false);
        return;
    }
    photos_.resize(n);
    provisional_.resize(n, false);
    page_offsets = placed.offsets;
    for (std::size_t k = from; k < n; ++k) add_sheet(k, placed.offsets[k], sizes[k]);
    show_placed(placed);
}

double SolutionViewer::canvas_top() const { return tk.call({canvas, "canvasy", 0}).as_double(); }

void SolutionViewer::render_page(int k) {
    const auto idx = static_cast<std::size_t>(k);
    if (!pages || idx >= pages->size() || idx >= photos_.size()) return;
    const bool provisional = idx < provisional_.size() && provisional_[idx];
    if (photos_[idx] && !provisional) return;
    const pl::Page& page = (*pages)[idx];
    // A page shown early stays on show until its final page is painted.
    if (provisional && !page.is_painted()) return;
    // Pages are painted on workers only: painting here would hold the
    // window for as long as a page takes, or for a whole layout of another
    // run that holds the render lock.  Their pixels are decoded and
    // resampled there too.  The sheet says so meanwhile.
    if (page.is_painted() && !converting(k)) start_conversion(k);
    if (!photos_[idx]) show_pending(k);
}

void SolutionViewer::queue_conversion(std::shared_ptr<Conversion> job, std::function<void()> work) {
    conversions_.push_back(std::move(job));
    // No thread (the program is ending, or none can start): made here.
    if (!sv::start_display_worker(work)) work();
    if (!convert_poll_job_.pending()) convert_poll_job_ = tk.after(10, [this] { poll_conversions(); });
}

std::shared_ptr<SolutionViewer::Conversion> SolutionViewer::new_conversion(int k) const {
    auto job = std::make_shared<Conversion>();
    job->page = k;
    job->epoch = convert_epoch_->load();
    job->pages = pages;
    const sv::Size size = page_size(k);
    job->w = std::max(1, static_cast<int>(size.w));
    job->h = std::max(1, static_cast<int>(size.h));
    return job;
}

void SolutionViewer::start_conversion(int k) {
    const auto idx = static_cast<std::size_t>(k);
    auto job = new_conversion(k);
    // Taken here, where the page is painted: the worker decodes this
    // painting even when the page lets go of it meanwhile.
    std::shared_ptr<const pl::Page> painted = (*pages)[idx].painted();
    auto work = [job, painted = std::move(painted), epoch = convert_epoch_] {
        job->produce([&] { return epoch->load() != job->epoch || sv::workers_stopping(); },
                     [&] {
                         if (const auto observer = page_decode_observer().get()) observer();
                         if (epoch->load() != job->epoch) return std::vector<std::uint8_t>{};
                         return sheet_rgba(painted->image.decode(), job->w, job->h);
                     });
    };
    queue_conversion(job, std::move(work));
}

bool SolutionViewer::converting(int k) const {
    const int epoch = convert_epoch_->load();
    return std::any_of(conversions_.begin(), conversions_.end(), [&](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::sheet && c->page == k && c->epoch == epoch && c->pages == pages;
    });
}

int SolutionViewer::conversions_under_way() const {
    const int epoch = convert_epoch_->load();
    return static_cast<int>(std::count_if(conversions_.begin(), conversions_.end(), [&](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::sheet && c->epoch == epoch && c->pages == pages;
    }));
}

int SolutionViewer::highlights_under_way() const {
    return static_cast<int>(std::count_if(conversions_.begin(), conversions_.end(), [](const std::shared_ptr<Conversion>& c) {
        return c->kind == Conversion::Kind::highlight;
    }));
}

void SolutionViewer::drop_conversions() {
    convert_epoch_->fetch_add(1);
    // A finished conversion may hold the last of the pages it was made
    // for: they are freed off the window's thread.
    for (auto& c : conversions_) core::parallel::release_later(std::move(c));
    conversions_.clear();
    convert_poll_job_.cancel();
}

void SolutionViewer::poll_conversions() {
    if (!alive_) return;
    const int epoch = convert_epoch_->load();
    // One page put into its photo an event, a highlight (what the pointer
    // asked for) before a sheet; those made for other sheets, and
    // highlights overtaken or no longer wanted, go.
    std::shared_ptr<Conversion> ready;
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = conversions_.begin(); it != conversions_.end();) {
            bool done;
            {
                std::lock_guard lock((*it)->mutex);
                done = (*it)->done;
            }
            const bool highlight = (*it)->kind == Conversion::Kind::highlight;
            const bool stale = (*it)->epoch != epoch || (*it)->pages != pages || (*it)->overtaken.load() ||
                               (highlight && !highlight_wanted(**it));
            if (stale && done) {
                core::parallel::release_later(std::move(*it));
                it = conversions_.erase(it);
            } else if (done && !ready && (pass == 1 || highlight)) {
                ready = *it;
                it = conversions_.erase(it);
            } else {
                ++it;
            }
        }
    if (!conversions_.empty()) convert_poll_job_ = tk.after(10, [this] { poll_conversions(); });
    if (!ready) return;
    const auto idx = static_cast<std::size_t>(ready->page);
    if (idx >= photos_.size()) return;
    if (ready->kind == Conversion::Kind::highlight) {
        if (ready->error) {
            utils::applog::log_exception("A hover highlight could not be drawn", ready->error);
            return;
        }
        if (ready->rgba.empty()) return;
        if (!photos_[idx]) photos_[idx] = tk.photo();
        if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", *photos_[idx]});
        photos_[idx]->put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
        tk.call({canvas, "delete", "pending" + std::to_string(ready->page)});
        return;
    }
    if (ready->error) {
        try {
            std::rethrow_exception(ready->error);
        } catch (const tk::TclError&) {
            throw;
        } catch (...) {
            utils::applog::log_exception("A solution page could not be shown", std::current_exception());
        }
    } else if (ready->rgba.empty()) {
        return;  // given up: asked for again when next needed
    }
    const bool provisional = idx < provisional_.size() && provisional_[idx];
    if (photos_[idx] && !provisional) return;
    // A long document's page scrolled far from the view while it was being
    // made goes: only the pages near the view are held as photos, and it
    // is made again when it comes near.
    if (photos_.size() > static_cast<std::size_t>(sv::SMALL_DOCUMENT_PAGES) && !ready->error) {
        const auto [first, last] = view_range();
        if (first <= last && (ready->page < first - sv::AHEAD_PAGES || ready->page > last + sv::AHEAD_PAGES)) return;
    }
    // Shown first, filled second: Tk dithers the pixels of a photo into
    // the displays that show it when they are put, not when a display
    // starts showing a photo that already holds them.
    tk::Photo photo = tk.photo();
    if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", photo});
    if (!ready->rgba.empty()) photo.put_rgba(ready->rgba.data(), ready->w, ready->h, ready->w * 4);
    photos_[idx] = std::move(photo);
    if (provisional) provisional_[idx] = false;
    tk.call({canvas, "delete", "pending" + std::to_string(ready->page)});
}

void SolutionViewer::show_pending(int k) {
    const auto idx = static_cast<std::size_t>(k);
    const std::string tag = "pending" + std::to_string(k);
    if (idx >= page_offsets.size() || !tk.call({canvas, "find", "withtag", tag}).str().empty()) return;
    const auto [x, y] = page_offsets[idx];
    const sv::Size size = page_size(k);
    tk.call({canvas, "create", "text", x + size.w / 2.0, y + std::min(size.h / 2.0, 60.0 + size.h / 8.0), "-anchor",
             "center", "-text", LAYING_OUT, "-font", style::controls::tk_font("Segoe UI", 11), "-fill", "#64748b",
             "-tags", Obj::list({"pending", tag})});
}

void SolutionViewer::show_blank(int k) {
    const auto idx = static_cast<std::size_t>(k);
    if (idx >= photos_.size()) return;
    if (photos_[idx]) {
        // The final page could not be painted: the early one stays.
        if (idx < provisional_.size()) provisional_[idx] = false;
        return;
    }
    // A page that cannot be painted stays a blank sheet; the others show.
    utils::applog::warning("A solution page could not be painted");
    photos_[idx] = tk.photo();
    if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", *photos_[idx]});
    tk.call({canvas, "delete", "pending" + std::to_string(k)});
}

void SolutionViewer::render_visible() {
    const int height = static_cast<int>(tk.call({"winfo", "height", canvas}).as_int());
    for (int k : sv::visible_pages(page_offsets, page_sizes(), canvas_top(), height)) render_page(k);
}

// The next idle conversion step: `ms` later, and then only once the event
// loop is idle, so that a slow conversion never holds back the redrawing
// of the window.
void SolutionViewer::schedule_rest(int ms) {
    const int gen = zoom_gen_;
    lazy_job_ = tk.after(ms, [this, gen] { lazy_job_ = tk.after_idle([this, gen] { render_rest(gen); }); });
}

void SolutionViewer::render_rest(int gen) {
    if (gen != zoom_gen_ || !pages) return;
    const int n = static_cast<int>(photos_.size());
    // The pages in view first, then those next to them: all of a short
    // document, only the near ones of a long one.  A page is converted once
    // a worker has painted it.
    auto [first, last] = view_range();
    if (first > last) first = last = 0;
    // While the layout still hands pages over, the length of the document
    // is not known: the pages near the view only, as for a long one.
    const int reach = !showing_early_ && n <= sv::SMALL_DOCUMENT_PAGES ? n : sv::AHEAD_PAGES;
    std::vector<int> unpainted;
    for (int k : sv::pages_near(first, last, reach, n)) {
        const auto idx = static_cast<std::size_t>(k);
        if (photos_[idx] && !(idx < provisional_.size() && provisional_[idx])) continue;
        if (converting(k)) continue;
        if ((*pages)[static_cast<std::size_t>(k)].is_painted()) {
            // Two conversions at a time besides those of the pages in view.
            if (conversions_under_way() >= 2) {
                schedule_rest(15);
                return;
            }
            render_page(k);
            schedule_rest(15);
            return;
        }
        unpainted.push_back(k);
    }
    if (unpainted.empty()) return;
    if (unpainted == paint_request_ && paint_finished_->load()) {
        // The worker is through and left these unpainted (a painting
        // failed): shown blank here, they are not asked for again.
        show_blank(unpainted.front());
        schedule_rest(15);
        return;
    }
    request_painting(std::move(unpainted));
    schedule_rest(50);
}

std::pair<int, int> SolutionViewer::view_range() const {
    const int height = static_cast<int>(tk.call({"winfo", "height", canvas}).as_int());
    const auto seen = sv::visible_pages(page_offsets, page_sizes(), canvas_top(), height);
    if (seen.empty()) return {0, -1};
    return {seen.front(), seen.back()};
}

void SolutionViewer::request_painting(std::vector<int> order) {
    // A worker still painting these pages, in this order, goes on: a new
    // one would make it drop the page it is in the middle of.
    if (!paint_finished_->load()) {
        auto at = paint_request_.begin();
        for (int k : order) {
            at = std::find(at, paint_request_.end(), k);
            if (at == paint_request_.end()) break;
        }
        if (at != paint_request_.end()) return;
    }
    paint_request_ = order;
    const int gen = paint_gen_->fetch_add(1) + 1;
    paint_finished_ = std::make_shared<std::atomic<bool>>(false);
    sv::start_paint_worker(pages, std::move(order), paint_gen_, gen, paint_finished_);
}

void SolutionViewer::stop_painting() {
    paint_gen_->fetch_add(1);
    paint_request_.clear();
}

void SolutionViewer::release_far_photos() {
    const int n = static_cast<int>(photos_.size());
    if (n <= sv::SMALL_DOCUMENT_PAGES) return;
    const auto [first, last] = view_range();
    if (first > last) return;
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<std::size_t>(k);
        if (!photos_[idx] || (k >= first - sv::KEPT_PAGES && k <= last + sv::KEPT_PAGES)) continue;
        if (highlight_page && highlight_page->first == k) highlight_page.reset();
        if (idx < page_items_.size()) tk.call({canvas, "itemconfigure", page_items_[idx], "-image", ""});
        photos_[idx].reset();
        if (idx < provisional_.size()) provisional_[idx] = false;
    }
    // The paintings of far pages go too; a page is painted again when it
    // comes near the view again.
    for (int k = 0; k < n; ++k)
        if (k < first - sv::KEPT_PAGES || k > last + sv::KEPT_PAGES) (*pages)[static_cast<std::size_t>(k)].unpaint();
}

void SolutionViewer::on_scrolled() {
    update_page_label();
    if (pages && !pages->empty() && photos_.size() == pages->size() && page_offsets.size() == pages->size())
        ignore_tk([&] {
            render_visible();
            if (pages->size() > static_cast<std::size_t>(sv::SMALL_DOCUMENT_PAGES)) release_far_photos();
            schedule_rest(30);
        });
}

bool SolutionViewer::wheel(const tk::Event& e, const Widget& target, bool zooms) {
    const int direction = (e.delta > 0 || (e.delta == 0 && e.button == 4)) ? 1 : -1;
    if (e.state & 4) {
        if (!zooms) return false;
        step_zoom(direction);
        return true;
    }
    tk.call({target, "yview", "scroll", -3 * direction, "units"});
    return true;
}

// ---------------------------------------------------------------------------
// Contents, page label and hover highlight

void SolutionViewer::fill_nav(std::size_t from) {
    if (from == 0) {
        tk.call({nav, "delete", 0, "end"});
        nav_targets.clear();
        nav_positions.clear();
        nav_keys.clear();
    }
    if (!pages) return;
    for (std::size_t k = from; k < pages->size(); ++k) {
        const pl::Page& page = (*pages)[k];
        for (const std::string& key : page.sections) {
            std::optional<std::string> heading;
            if (doc)
                if (const auto* sec = doc->section(key)) heading = sec->heading;
            tk.call({nav, "insert", "end", sv::contents_title(heading, key)});
            nav_targets.push_back(static_cast<int>(k));
            nav_keys.push_back(key);
            // The top of the key's first heading on the page, known before
            // the page is painted.
            double top = 0.0;
            for (std::size_t i = 0; i < page.sections.size() && i < page.section_tops.size(); ++i)
                if (page.sections[i] == key) {
                    top = page.section_tops[i];
                    break;
                }
            nav_positions.emplace_back(static_cast<int>(k), top);
        }
    }
}

void SolutionViewer::on_nav() {
    const auto sel = tk.call({nav, "curselection"}).as_ints();
    if (sel.empty() || !pages) return;
    const auto i = static_cast<std::size_t>(sel.front());
    if (i >= nav_positions.size()) return;
    const auto [k, top] = nav_positions[i];
    if (k < 0 || static_cast<std::size_t>(k) >= page_offsets.size()) return;
    const auto region = tk.call({canvas, "cget", "-scrollregion"}).as_doubles();
    if (region.size() < 4 || region[3] <= 0) return;
    const double y = std::max(0.0, page_offsets[static_cast<std::size_t>(k)].y + top * zoom - 8);
    tk.call({canvas, "yview", "moveto", y / region[3]});
}

void SolutionViewer::update_page_label() {
    if (page_offsets.empty() || !pages) return;
    double reading;
    try {
        reading = canvas_top() + 40;
    } catch (const tk::TclError&) {
        return;
    }
    const int index = sv::current_page_index(page_offsets, reading);
    // While the layout still hands pages over their number is not known.
    const std::string label = !showing_early_ ? sv::page_label(index, static_cast<int>(pages->size()))
                              : index == 0    ? sv::page_label(0, 0)
                                              : "Page " + std::to_string(index);
    tk.call({page_label_widget, "configure", "-text", label});
    const auto entry = !nav_positions.empty() ? sv::active_contents_at_scroll(nav_positions, page_offsets, zoom, reading)
                                              : sv::active_contents_index(nav_targets, index);
    if (!entry) return;
    const auto sel = tk.call({nav, "curselection"}).as_ints();
    if (sel.empty() || sel.front() != *entry) {
        tk.call({nav, "selection", "clear", 0, "end"});
        tk.call({nav, "selection", "set", *entry});
        tk.call({nav, "activate", *entry});
    }
    tk.call({nav, "see", *entry});
}

void SolutionViewer::hover_at(double cx, double cy) {
    if (!pages || page_offsets.size() != pages->size()) return;
    for (std::size_t k = 0; k < page_offsets.size(); ++k) {
        const auto [x, y] = page_offsets[k];
        const sv::Size s = page_size(static_cast<int>(k));
        if (cx < x || cx > x + s.w || cy < y || cy > y + s.h) continue;
        const double px = (cx - x) / zoom;
        const double py = (cy - y) / zoom;
        // A page not yet painted has no hover regions yet.
        const pl::Page& shown = (*pages)[k];
        if (!shown.is_painted()) break;
        const auto painted = shown.painted();
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "equation" || r.highlights.empty()) continue;
            if (px >= r.bbox[0] && px <= r.bbox[2] && py >= r.bbox[1] && py <= r.bbox[3]) {
                apply_highlight(static_cast<int>(k), &r);
                return;
            }
        }
        break;
    }
    apply_highlight(-1, nullptr);
}

void SolutionViewer::apply_highlight(int k, const pl::Region* region) {
    std::optional<std::pair<int, std::vector<std::string>>> key;
    if (region) key = std::make_pair(k, region->highlights);
    if (key == highlight_page) return;
    const std::optional<int> left = highlight_page ? std::optional<int>(highlight_page->first) : std::nullopt;
    highlight_page = key;
    // The page left is put back, unless the new highlight is on it too.
    if (left && (!region || *left != k)) start_highlight(*left, nullptr);
    if (region) start_highlight(k, region);
}

bool SolutionViewer::highlight_wanted(const Conversion& c) const {
    const bool on_page = highlight_page && highlight_page->first == c.page;
    if (c.keys) return on_page && highlight_page->second == *c.keys;
    // The page put back: only over a photo already shown.
    const auto idx = static_cast<std::size_t>(c.page);
    return !on_page && idx < photos_.size() && photos_[idx].has_value();
}

void SolutionViewer::start_highlight(int k, const pl::Region* region) {
    const auto idx = static_cast<std::size_t>(k);
    if (!pages || idx >= pages->size() || idx >= photos_.size()) return;
    const pl::Page& page = (*pages)[idx];
    // Only a painted page has hover regions, and only a shown one has
    // anything to put back.
    if (!page.is_painted() || (!region && !photos_[idx])) return;
    const std::shared_ptr<const pl::Page> painted = page.painted();
    // The figure nearest the equation, drawn with the equation's elements
    // lit besides its own.
    const pl::Region* best = nullptr;
    if (region) {
        const double centre = (region->bbox[1] + region->bbox[3]) / 2;
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "figure" || !r.figure) continue;
            if (!best ||
                std::abs((r.bbox[1] + r.bbox[3]) / 2 - centre) < std::abs((best->bbox[1] + best->bbox[3]) / 2 - centre))
                best = &r;
        }
        // Nothing to light on this page: the page as it is.
        if (!best && !photos_[idx]) return;
    }
    auto job = new_conversion(k);
    job->kind = Conversion::Kind::highlight;
    if (region) job->keys = region->highlights;
    // A highlight of this page still being drawn is overtaken.
    for (const auto& c : conversions_)
        if (c->kind == Conversion::Kind::highlight && c->page == k) c->overtaken.store(true);
    struct Lit {
        std::shared_ptr<const solution::schema::Figure> figure;
        std::vector<std::string> keys;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::optional<Lit> lit;
    if (best) {
        lit.emplace();
        lit->figure = best->figure;
        lit->keys = best->figure->highlights;
        lit->keys.insert(lit->keys.end(), region->highlights.begin(), region->highlights.end());
        lit->x = static_cast<int>(best->bbox[0]);
        lit->y = static_cast<int>(best->bbox[1]);
        lit->w = static_cast<int>((best->bbox[2] - best->bbox[0]) / sv::BASE_SCALE);
        lit->h = static_cast<int>((best->bbox[3] - best->bbox[1]) / sv::BASE_SCALE);
    }
    // The figure is drawn on the worker with its own context: it needs no
    // RENDER_LOCK even while a layout runs.  The renderer is the one the
    // layouts use, read here where it is set.
    auto work = [job, painted, lit = std::move(lit), render = pl::figure_renderer(), epoch = convert_epoch_] {
        const auto gone = [&] { return epoch->load() != job->epoch || job->overtaken.load() || sv::workers_stopping(); };
        job->produce(gone, [&] {
            if (const auto observer = highlight_observer().get()) observer();
            platform::gfx::RgbImage image = painted->image.decode();
            if (lit && !gone()) {
                const platform::gfx::RgbImage fig = render(lit->figure->scene.value(), lit->w, lit->h, sv::BASE_SCALE, lit->keys);
                platform::gfx::paste(image, fig, lit->x, lit->y);
            }
            if (gone()) return std::vector<std::uint8_t>{};
            return sheet_rgba(image, job->w, job->h);
        });
    };
    queue_conversion(job, std::move(work));
}

}  // namespace ui_tk
