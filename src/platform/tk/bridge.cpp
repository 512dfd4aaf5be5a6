#include "platform/tk/bridge.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace platform::tk {

namespace detail {

// State shared by an Interp and the handles made from it.  Handles may
// outlive the interpreter: `interp` is null once it is gone, and every
// handle checks it before touching Tcl.
struct Shared {
    Tcl_Interp* interp = nullptr;  // UI thread only
    Tcl_ThreadId thread{};
    std::uint64_t next_id = 0;  // UI thread only
    ErrorHandler error_handler;
    BackgroundErrorHandler background_handler;
    std::unordered_set<TimerData*> timers;  // pending timers, UI thread only
    // Objects kept alive until their window is destroyed (keep_while_exists),
    // by window path; and the Tcl command that the windows' <Destroy>
    // bindings call.  UI thread only.
    std::unordered_map<std::string, std::vector<std::shared_ptr<void>>> kept;
    std::string release_command;

    // Functions posted from any thread; guarded by mutex.
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool wake_pending = false;
    bool accepting = true;

    std::string unique(std::string_view stem) {
        return std::string(stem) + core::num::integer(static_cast<std::int64_t>(++next_id));
    }
};

struct TimerData : std::enable_shared_from_this<TimerData> {
    std::shared_ptr<Shared> shared;
    std::function<void()> fn;
    bool idle = false;
    bool pending = false;
    Tcl_TimerToken token = nullptr;
};

struct TraceData : std::enable_shared_from_this<TraceData> {
    std::shared_ptr<Shared> shared;
    std::string name;
    std::function<void(const std::string&)> fn;
    bool active = false;
};

struct CommandData {
    std::shared_ptr<Shared> shared;
    CommandFn fn;
};

}  // namespace detail

namespace {

using detail::Shared;

void ensure_tcl() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

std::string describe_exception(std::exception_ptr ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return core::describe(e);
    } catch (...) {
        return "unknown exception";
    }
}

void default_error_report(std::exception_ptr ep) {
    std::cerr << "Exception in a user-interface callback: " << describe_exception(ep) << '\n';
}

// Hand an exception from a callback to the error handler; whatever the
// handler itself throws ends here too.
void report(Shared& shared, std::exception_ptr ep) noexcept {
    try {
        ErrorHandler handler = shared.error_handler;
        if (handler) {
            handler(ep);
        } else {
            default_error_report(ep);
        }
    } catch (...) {
        try {
            default_error_report(ep);
            std::cerr << "(the error handler failed: " << describe_exception(std::current_exception())
                      << ")\n";
        } catch (...) {
        }
    }
}

// The exception barrier every callback from Tcl runs behind.
template <class F>
void guarded(Shared& shared, F&& f) noexcept {
    try {
        f();
    } catch (...) {
        report(shared, std::current_exception());
    }
}

std::string obj_text(Tcl_Obj* obj) {
    if (obj == nullptr) return {};
    int len = 0;
    const char* s = Tcl_GetStringFromObj(obj, &len);
    return std::string(s, static_cast<std::size_t>(len));
}

Tcl_Obj* new_text(std::string_view text) {
    ensure_tcl();
    return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

// Tcl's error message and errorInfo after a command returned TCL_ERROR.
TclError error_from(Tcl_Interp* ip, int code) {
    std::string message = obj_text(Tcl_GetObjResult(ip));
    std::string info;
    Tcl_Obj* options = Tcl_GetReturnOptions(ip, code);
    Tcl_IncrRefCount(options);
    Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj* value = nullptr;
    if (Tcl_DictObjGet(nullptr, options, key, &value) == TCL_OK && value != nullptr) {
        info = obj_text(value);
    }
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    Tcl_ResetResult(ip);
    return TclError(message, std::move(info));
}

Obj eval_words(Tcl_Interp* ip, std::span<const Obj> words) {
    if (words.empty()) throw core::ValueError("a Tcl command needs at least one word");
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    std::vector<Obj> empties;  // keeps placeholder objects of default Objs alive
    for (const Obj& w : words) {
        if (w.raw() != nullptr) {
            objv.push_back(w.raw());
        } else {
            empties.push_back(Obj(std::string_view{}));
            objv.push_back(empties.back().raw());
        }
    }
    // Tcl_EvalObjv may be handed objects it shares with us; hold a reference
    // on each for the duration of the call.
    for (Tcl_Obj* o : objv) Tcl_IncrRefCount(o);
    int code = Tcl_EvalObjv(ip, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    if (code == TCL_ERROR) throw error_from(ip, code);
    Obj result = Obj::adopt(Tcl_GetObjResult(ip));
    Tcl_ResetResult(ip);
    return result;
}

// Same, without throwing: used by destructors.
bool eval_quietly(Tcl_Interp* ip, std::initializer_list<Obj> words) noexcept {
    try {
        eval_words(ip, std::span<const Obj>(words.begin(), words.size()));
        return true;
    } catch (...) {
        return false;
    }
}

// ---- commands --------------------------------------------------------------

int command_proc(ClientData cd, Tcl_Interp* ip, int objc, Tcl_Obj* const objv[]) {
    // Keep the callback alive even if it deletes its own command.
    std::shared_ptr<detail::CommandData> data = *static_cast<std::shared_ptr<detail::CommandData>*>(cd);
    Obj result;
    guarded(*data->shared, [&] {
        std::vector<Obj> args;
        args.reserve(objc > 0 ? static_cast<std::size_t>(objc - 1) : 0);
        for (int i = 1; i < objc; ++i) args.push_back(Obj::adopt(objv[i]));
        result = data->fn(args);
    });
    if (result.raw() != nullptr) {
        Tcl_SetObjResult(ip, result.raw());
    } else {
        Tcl_ResetResult(ip);
    }
    return TCL_OK;
}

void command_delete(ClientData cd) {
    delete static_cast<std::shared_ptr<detail::CommandData>*>(cd);
}

// ---- background errors -----------------------------------------------------

void default_background_report(const std::string& message, const std::string& info) {
    std::cerr << "Tcl background error: " << message << '\n';
    if (!info.empty() && info != message) std::cerr << info << '\n';
}

int background_error_proc(ClientData cd, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* shared = static_cast<Shared*>(cd);
    std::string message = objc > 1 ? obj_text(objv[1]) : std::string();
    std::string info;
    if (objc > 2) {
        Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj* value = nullptr;
        if (Tcl_DictObjGet(nullptr, objv[2], key, &value) == TCL_OK && value != nullptr) {
            info = obj_text(value);
        }
        Tcl_DecrRefCount(key);
    }
    guarded(*shared, [&] {
        BackgroundErrorHandler handler = shared->background_handler;
        if (handler) {
            handler(message, info);
        } else {
            default_background_report(message, info);
        }
    });
    return TCL_OK;
}

// ---- posted functions ------------------------------------------------------

struct WakeEvent {
    Tcl_Event header;  // must come first: Tcl sees only this part
    std::shared_ptr<Shared>* shared;
};

int wake_proc(Tcl_Event* ev, int flags) {
    // Posted work is an outside event source, like a file becoming readable:
    // it does not run from loops that wait only for window or idle events.
    if ((flags & TCL_FILE_EVENTS) == 0) return 0;
    auto* wake = reinterpret_cast<WakeEvent*>(ev);
    std::shared_ptr<Shared> shared = std::move(*wake->shared);
    delete wake->shared;
    wake->shared = nullptr;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(shared->mutex);
        shared->wake_pending = false;
        if (!shared->accepting) return 1;
        batch.swap(shared->queue);
    }
    for (auto& fn : batch) {
        if (shared->interp == nullptr) break;
        guarded(*shared, fn);
    }
    return 1;
}

int wake_delete_filter(Tcl_Event* ev, ClientData cd) {
    if (ev->proc != wake_proc) return 0;
    auto* wake = reinterpret_cast<WakeEvent*>(ev);
    if (wake->shared == nullptr || wake->shared->get() != static_cast<Shared*>(cd)) return 0;
    delete wake->shared;
    wake->shared = nullptr;
    return 1;
}

bool post_to(const std::shared_ptr<Shared>& shared, std::function<void()> fn) {
    if (!shared || !fn) return false;
    std::lock_guard lock(shared->mutex);
    if (!shared->accepting) return false;
    shared->queue.push_back(std::move(fn));
    if (!shared->wake_pending) {
        auto* wake = static_cast<WakeEvent*>(static_cast<void*>(Tcl_Alloc(sizeof(WakeEvent))));
        std::memset(static_cast<void*>(wake), 0, sizeof(WakeEvent));
        wake->header.proc = wake_proc;
        wake->header.nextPtr = nullptr;
        wake->shared = new std::shared_ptr<Shared>(shared);
        Tcl_ThreadQueueEvent(shared->thread, &wake->header, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(shared->thread);
        shared->wake_pending = true;
    }
    return true;
}

// ---- timers ----------------------------------------------------------------

void fire_timer(detail::TimerData* d) {
    std::shared_ptr<detail::TimerData> keep = d->shared_from_this();
    d->pending = false;
    d->token = nullptr;
    d->shared->timers.erase(d);
    if (d->shared->interp == nullptr) return;
    guarded(*d->shared, [&] { d->fn(); });
}

void timer_proc(ClientData cd) { fire_timer(static_cast<detail::TimerData*>(cd)); }
void idle_proc(ClientData cd) { fire_timer(static_cast<detail::TimerData*>(cd)); }

void cancel_timer(detail::TimerData* d) noexcept {
    if (!d->pending) return;
    if (d->idle) {
        Tcl_CancelIdleCall(idle_proc, d);
    } else {
        Tcl_DeleteTimerHandler(d->token);
    }
    d->pending = false;
    d->token = nullptr;
    d->shared->timers.erase(d);
}

// ---- variable traces -------------------------------------------------------

constexpr int kTraceFlags = TCL_TRACE_WRITES | TCL_GLOBAL_ONLY;

char* trace_proc(ClientData cd, Tcl_Interp* ip, const char*, const char*, int flags) {
    auto* d = static_cast<detail::TraceData*>(cd);
    if ((flags & TCL_TRACE_WRITES) == 0) return nullptr;
    std::shared_ptr<detail::TraceData> keep = d->shared_from_this();
    std::string value;
    if (Tcl_Obj* v = Tcl_GetVar2Ex(ip, d->name.c_str(), nullptr, TCL_GLOBAL_ONLY)) value = obj_text(v);
    guarded(*d->shared, [&] { d->fn(value); });
    return nullptr;
}

void untrace(detail::TraceData& d) noexcept {
    if (!d.active) return;
    d.active = false;
    if (d.shared && d.shared->interp != nullptr) {
        Tcl_UntraceVar2(d.shared->interp, d.name.c_str(), nullptr, kTraceFlags, trace_proc, &d);
    }
}

// ---- events ----------------------------------------------------------------

// The % fields every binding script passes, in the order parse_event reads
// them.  A binding script is only a generated command name and these codes.
constexpr const char* kEventFields = " %W %x %y %X %Y %D %K %k %A %b %s %w %h %T %d";
constexpr int kButtonPress = 4;

int event_int(const Obj& o) {
    auto v = core::num::parse_integer(o.str());
    if (!v) return 0;
    if (*v > INT32_MAX || *v < INT32_MIN) return 0;
    return static_cast<int>(*v);
}

std::string event_text(const Obj& o) {
    std::string s = o.str();
    return s == "??" ? std::string() : s;
}

Event parse_event(const std::vector<Obj>& a) {
    Event e;
    auto at = [&](std::size_t i) -> Obj { return i < a.size() ? a[i] : Obj(); };
    e.widget = event_text(at(0));
    e.x = event_int(at(1));
    e.y = event_int(at(2));
    e.x_root = event_int(at(3));
    e.y_root = event_int(at(4));
    e.delta = event_int(at(5));
    e.keysym = event_text(at(6));
    e.keycode = event_int(at(7));
    e.text = event_text(at(8));
    e.button = event_int(at(9));
    e.state = event_int(at(10));
    e.width = event_int(at(11));
    e.height = event_int(at(12));
    e.type = event_int(at(13));
    e.data = event_text(at(14));
    return e;
}

void check_dimensions(const std::uint8_t* pixels, int width, int height, int stride) {
    if (width < 0 || height < 0) throw core::ValueError("image size must not be negative");
    if (pixels == nullptr && width > 0 && height > 0) throw core::ValueError("no pixels given");
    if (height > 0 && width > 0 && stride < 4 * width) {
        throw core::ValueError("image row stride is shorter than a row of pixels");
    }
}

}  // namespace

// ============================================================================
// TclError

TclError::TclError(const std::string& message, std::string error_info)
    : std::runtime_error(message), info_(std::move(error_info)) {}

// ============================================================================
// Obj

Obj::Obj(const char* text) : Obj(std::string_view(text == nullptr ? "" : text)) {}

Obj::Obj(std::string_view text) : obj_(new_text(text)) { Tcl_IncrRefCount(obj_); }

Obj::Obj(const std::string& text) : Obj(std::string_view(text)) {}

Obj::Obj(bool value) {
    ensure_tcl();
    obj_ = Tcl_NewBooleanObj(value ? 1 : 0);
    Tcl_IncrRefCount(obj_);
}

Obj::Obj(double value) {
    ensure_tcl();
    obj_ = Tcl_NewDoubleObj(value);
    Tcl_IncrRefCount(obj_);
}

void Obj::init_signed(long long v) {
    ensure_tcl();
    obj_ = Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v));
    Tcl_IncrRefCount(obj_);
}

void Obj::init_unsigned(unsigned long long v) {
    ensure_tcl();
    if (v <= static_cast<unsigned long long>(INT64_MAX)) {
        obj_ = Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v));
    } else {
        // Beyond a wide integer: Tcl reads the decimal text as a big integer.
        std::string digits;
        while (v > 0) {
            digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
            v /= 10;
        }
        obj_ = Tcl_NewStringObj(digits.data(), static_cast<int>(digits.size()));
    }
    Tcl_IncrRefCount(obj_);
}

Obj::Obj(const std::vector<Obj>& items) {
    ensure_tcl();
    obj_ = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(obj_);
    for (const Obj& item : items) {
        Tcl_Obj* o = item.raw() != nullptr ? item.raw() : Tcl_NewObj();
        Tcl_ListObjAppendElement(nullptr, obj_, o);
    }
}

Obj::Obj(const std::vector<std::string>& items) {
    ensure_tcl();
    obj_ = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(obj_);
    for (const std::string& item : items) Tcl_ListObjAppendElement(nullptr, obj_, new_text(item));
}

Obj::Obj(const Widget& widget) : Obj(widget.path()) {}
Obj::Obj(const Command& command) : Obj(command.name()) {}
Obj::Obj(const Var& var) : Obj(var.name()) {}
Obj::Obj(const Photo& photo) : Obj(photo.name()) {}

Obj Obj::list(std::initializer_list<Obj> items) { return Obj(std::vector<Obj>(items)); }

Obj::Obj(const Obj& other) : obj_(other.obj_) {
    if (obj_ != nullptr) Tcl_IncrRefCount(obj_);
}

Obj::Obj(Obj&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}

Obj& Obj::operator=(const Obj& other) {
    if (this != &other) {
        Tcl_Obj* old = obj_;
        obj_ = other.obj_;
        if (obj_ != nullptr) Tcl_IncrRefCount(obj_);
        if (old != nullptr) Tcl_DecrRefCount(old);
    }
    return *this;
}

Obj& Obj::operator=(Obj&& other) noexcept {
    if (this != &other) {
        Tcl_Obj* old = obj_;
        obj_ = std::exchange(other.obj_, nullptr);
        if (old != nullptr) Tcl_DecrRefCount(old);
    }
    return *this;
}

Obj::~Obj() {
    if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
}

Obj Obj::adopt(Tcl_Obj* obj) {
    Obj o;
    o.obj_ = obj;
    if (obj != nullptr) Tcl_IncrRefCount(obj);
    return o;
}

std::string Obj::str() const { return obj_text(obj_); }

bool Obj::empty() const {
    if (obj_ == nullptr) return true;
    int len = 0;
    Tcl_GetStringFromObj(obj_, &len);
    return len == 0;
}

long long Obj::as_int() const {
    Tcl_WideInt v = 0;
    if (obj_ == nullptr || Tcl_GetWideIntFromObj(nullptr, obj_, &v) != TCL_OK) {
        throw TclError("expected integer but got \"" + str() + "\"");
    }
    return static_cast<long long>(v);
}

double Obj::as_double() const {
    double v = 0.0;
    if (obj_ == nullptr || Tcl_GetDoubleFromObj(nullptr, obj_, &v) != TCL_OK) {
        throw TclError("expected floating-point number but got \"" + str() + "\"");
    }
    return v;
}

bool Obj::as_bool() const {
    int v = 0;
    if (obj_ == nullptr || Tcl_GetBooleanFromObj(nullptr, obj_, &v) != TCL_OK) {
        throw TclError("expected boolean value but got \"" + str() + "\"");
    }
    return v != 0;
}

std::vector<Obj> Obj::as_list() const {
    std::vector<Obj> out;
    if (obj_ == nullptr) return out;
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, obj_, &n, &items) != TCL_OK) {
        throw TclError("expected a list but got \"" + str() + "\"");
    }
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(adopt(items[i]));
    return out;
}

std::vector<std::string> Obj::as_strings() const {
    std::vector<std::string> out;
    for (const Obj& o : as_list()) out.push_back(o.str());
    return out;
}

std::vector<double> Obj::as_doubles() const {
    std::vector<double> out;
    for (const Obj& o : as_list()) out.push_back(o.as_double());
    return out;
}

std::vector<long long> Obj::as_ints() const {
    std::vector<long long> out;
    for (const Obj& o : as_list()) out.push_back(o.as_int());
    return out;
}

// ============================================================================
// Widget

namespace {
void check_child_name(std::string_view name) {
    if (name.empty()) throw core::ValueError("a window name must not be empty");
    if (name.find('.') != std::string_view::npos) {
        throw core::ValueError("a window name must not contain \".\": " + std::string(name));
    }
    if (name.front() >= 'A' && name.front() <= 'Z') {
        throw core::ValueError("a window name must not start with an upper-case letter: " +
                               std::string(name));
    }
}
}  // namespace

Widget::Widget(std::string path) : path_(std::move(path)) {
    if (path_.empty() || path_.front() != '.' || (path_.size() > 1 && path_.back() == '.')) {
        throw core::ValueError("not a window path: \"" + path_ + "\"");
    }
}

Widget Widget::child(std::string_view name) const {
    check_child_name(name);
    // The root's children are ".name", every other window's "<path>.name".
    const std::string_view base = is_root() ? std::string_view() : std::string_view(path_);
    std::string path;
    path.reserve(base.size() + 1 + name.size());
    path.append(base).append(1, '.').append(name);
    Widget w;
    w.path_ = std::move(path);
    return w;
}

Widget Widget::parent() const {
    auto pos = path_.rfind('.');
    Widget w;
    if (pos != 0 && pos != std::string::npos) w.path_ = path_.substr(0, pos);
    return w;
}

// ============================================================================
// Command

Command::Command(std::shared_ptr<detail::Shared> shared, std::string name)
    : shared_(std::move(shared)), name_(std::move(name)) {}

Command::Command(Command&& other) noexcept
    : shared_(std::move(other.shared_)), name_(std::exchange(other.name_, {})) {}

Command& Command::operator=(Command&& other) noexcept {
    if (this != &other) {
        reset();
        shared_ = std::move(other.shared_);
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

Command::~Command() { reset(); }

void Command::reset() {
    if (shared_ && !name_.empty() && shared_->interp != nullptr) {
        Tcl_DeleteCommand(shared_->interp, name_.c_str());
    }
    shared_.reset();
    name_.clear();
}

// ============================================================================
// Binding

Binding::Binding(Binding&& other) noexcept
    : shared_(std::move(other.shared_)),
      command_(std::move(other.command_)),
      tag_(std::move(other.tag_)),
      sequences_(std::move(other.sequences_)),
      script_(std::move(other.script_)) {
    other.sequences_.clear();
}

Binding& Binding::operator=(Binding&& other) noexcept {
    if (this != &other) {
        reset();
        shared_ = std::move(other.shared_);
        command_ = std::move(other.command_);
        tag_ = std::move(other.tag_);
        sequences_ = std::move(other.sequences_);
        script_ = std::move(other.script_);
        other.sequences_.clear();
    }
    return *this;
}

Binding::~Binding() { reset(); }

void Binding::reset() {
    unbind();
    command_.reset();
    shared_.reset();
    sequences_.clear();
    tag_.clear();
    script_.clear();
}

void Binding::unbind() noexcept {
    if (!shared_ || shared_->interp == nullptr) return;
    Tcl_Interp* ip = shared_->interp;
    for (const std::string& seq : sequences_) {
        try {
            // Keep the scripts others bound to the sequence; drop only ours.
            std::string current =
                eval_words(ip, std::vector<Obj>{Obj("bind"), Obj(tag_), Obj(seq)}).str();
            std::string kept;
            bool found = false;
            std::size_t start = 0;
            while (start <= current.size()) {
                std::size_t end = current.find('\n', start);
                if (end == std::string::npos) end = current.size();
                std::string line = current.substr(start, end - start);
                if (line == script_) {
                    found = true;
                } else if (!line.empty()) {
                    if (!kept.empty()) kept += '\n';
                    kept += line;
                }
                start = end + 1;
            }
            if (found) eval_quietly(ip, {"bind", tag_, seq, kept});
        } catch (...) {
            // The window is gone, and its bindings with it.
        }
    }
}

// ============================================================================
// Timer

Timer::Timer(std::shared_ptr<detail::TimerData> data) : data_(std::move(data)) {}

Timer::Timer(Timer&& other) noexcept : data_(std::move(other.data_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        data_ = std::move(other.data_);
    }
    return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() noexcept {
    if (data_) cancel_timer(data_.get());
    data_.reset();
}

bool Timer::pending() const noexcept { return data_ && data_->pending; }

// ============================================================================
// Var

Var::Var(std::shared_ptr<detail::Shared> shared, std::string name)
    : shared_(std::move(shared)), name_(std::move(name)) {}

Var::Var(Var&& other) noexcept
    : shared_(std::move(other.shared_)),
      name_(std::exchange(other.name_, {})),
      traces_(std::move(other.traces_)) {
    other.traces_.clear();
}

Var& Var::operator=(Var&& other) noexcept {
    if (this != &other) {
        release();
        shared_ = std::move(other.shared_);
        name_ = std::exchange(other.name_, {});
        traces_ = std::move(other.traces_);
        other.traces_.clear();
    }
    return *this;
}

Var::~Var() { release(); }

void Var::release() noexcept {
    clear_traces();
    if (shared_ && shared_->interp != nullptr && !name_.empty()) {
        Tcl_UnsetVar2(shared_->interp, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
    }
    shared_.reset();
    name_.clear();
}

void Var::set(const Obj& value) {
    if (!shared_ || shared_->interp == nullptr) throw TclError("the variable's interpreter is gone");
    Obj v = value.raw() != nullptr ? value : Obj(std::string_view{});
    if (Tcl_SetVar2Ex(shared_->interp, name_.c_str(), nullptr, v.raw(),
                      TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
        throw error_from(shared_->interp, TCL_ERROR);
    }
}

std::string Var::get() const {
    if (!shared_ || shared_->interp == nullptr) return {};
    Tcl_Obj* v = Tcl_GetVar2Ex(shared_->interp, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
    return obj_text(v);
}

void Var::on_write(std::function<void(const std::string& value)> fn) {
    if (!shared_ || shared_->interp == nullptr) throw TclError("the variable's interpreter is gone");
    auto d = std::make_shared<detail::TraceData>();
    d->shared = shared_;
    d->name = name_;
    d->fn = std::move(fn);
    if (Tcl_TraceVar2(shared_->interp, name_.c_str(), nullptr, kTraceFlags, trace_proc, d.get()) !=
        TCL_OK) {
        throw error_from(shared_->interp, TCL_ERROR);
    }
    d->active = true;
    traces_.push_back(std::move(d));
}

void Var::clear_traces() noexcept {
    for (auto& d : traces_) untrace(*d);
    traces_.clear();
}

// ============================================================================
// Photo

Photo::Photo(std::shared_ptr<detail::Shared> shared, std::string name)
    : shared_(std::move(shared)), name_(std::move(name)) {}

Photo::Photo(Photo&& other) noexcept
    : shared_(std::move(other.shared_)), name_(std::exchange(other.name_, {})) {}

Photo& Photo::operator=(Photo&& other) noexcept {
    if (this != &other) {
        release();
        shared_ = std::move(other.shared_);
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

Photo::~Photo() { release(); }

void Photo::release() noexcept {
    if (shared_ && shared_->interp != nullptr && !name_.empty()) {
        eval_quietly(shared_->interp, {"image", "delete", name_});
    }
    shared_.reset();
    name_.clear();
}

namespace {
Tk_PhotoHandle find_photo(const std::shared_ptr<detail::Shared>& shared, const std::string& name) {
    if (!shared || shared->interp == nullptr) throw TclError("the image's interpreter is gone");
    Tk_PhotoHandle h = Tk_FindPhoto(shared->interp, name.c_str());
    if (h == nullptr) throw TclError("image \"" + name + "\" does not exist");
    return h;
}

void put_block(Tcl_Interp* ip, Tk_PhotoHandle h, const unsigned char* pixels, int width, int height,
               int stride) {
    if (Tk_PhotoSetSize(ip, h, width, height) != TCL_OK) throw error_from(ip, TCL_ERROR);
    Tk_PhotoBlank(h);
    if (width == 0 || height == 0) return;
    Tk_PhotoImageBlock block;
    block.pixelPtr = const_cast<unsigned char*>(pixels);
    block.width = width;
    block.height = height;
    block.pitch = stride;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(ip, h, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
        throw error_from(ip, TCL_ERROR);
    }
}
}  // namespace

void Photo::put_rgba(const std::uint8_t* pixels, int width, int height, int stride) {
    check_dimensions(pixels, width, height, stride);
    Tk_PhotoHandle h = find_photo(shared_, name_);
    put_block(shared_->interp, h, pixels, width, height, stride);
}

void Photo::put_argb32_premultiplied(const std::uint8_t* pixels, int width, int height,
                                     int stride) {
    check_dimensions(pixels, width, height, stride);
    Tk_PhotoHandle h = find_photo(shared_, name_);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, row + 4 * x, 4);
            unsigned a = (p >> 24) & 0xFFu;
            unsigned c[3] = {(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu};
            unsigned char* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)) * 4];
            for (int k = 0; k < 3; ++k) {
                // Undo the premultiplication, rounding to nearest.
                unsigned v = a == 0 ? 0u : (c[k] * 255u + a / 2u) / a;
                out[k] = static_cast<unsigned char>(std::min(v, 255u));
            }
            out[3] = static_cast<unsigned char>(a);
        }
    }
    put_block(shared_->interp, h, rgba.data(), width, height, width * 4);
}

void Photo::blank() { Tk_PhotoBlank(find_photo(shared_, name_)); }

int Photo::width() const {
    int w = 0, h = 0;
    Tk_PhotoGetSize(find_photo(shared_, name_), &w, &h);
    return w;
}

int Photo::height() const {
    int w = 0, h = 0;
    Tk_PhotoGetSize(find_photo(shared_, name_), &w, &h);
    return h;
}

Rgba Photo::pixel(int x, int y) const {
    Tk_PhotoHandle h = find_photo(shared_, name_);
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(h, &block);
    if (x < 0 || y < 0 || x >= block.width || y >= block.height) {
        throw core::IndexError("pixel (" + core::num::integer(x) + ", " + core::num::integer(y) +
                               ") is outside the image");
    }
    const unsigned char* p = block.pixelPtr + static_cast<std::ptrdiff_t>(y) * block.pitch +
                             static_cast<std::ptrdiff_t>(x) * block.pixelSize;
    return Rgba{p[block.offset[0]], p[block.offset[1]], p[block.offset[2]], p[block.offset[3]]};
}

// ============================================================================
// Poster

bool Poster::post(std::function<void()> fn) const { return post_to(shared_, std::move(fn)); }

// ============================================================================
// Interp

namespace {

// <Destroy> of a window that holds kept objects: drops them once the
// window itself (not a child) is destroyed.
int release_kept_proc(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* shared = static_cast<detail::Shared*>(data);
    if (objc < 3) return TCL_OK;
    const std::string path = obj_text(objv[1]);
    if (path != obj_text(objv[2])) return TCL_OK;  // a child of the window
    auto it = shared->kept.find(path);
    if (it == shared->kept.end()) return TCL_OK;
    std::vector<std::shared_ptr<void>> dropped = std::move(it->second);
    shared->kept.erase(it);
    try {
        dropped.clear();
    } catch (...) {
        // Destructors of kept handles do not throw; nothing to report.
    }
    return TCL_OK;
}

}  // namespace

Interp::Interp(std::string_view app_name) : shared_(std::make_shared<Shared>()) {
    ensure_tcl();
    owner_ = std::this_thread::get_id();
    shared_->thread = Tcl_GetCurrentThread();
    Tcl_Interp* ip = Tcl_CreateInterp();
    auto fail = [&](const char* what) {
        std::string message = what + obj_text(Tcl_GetObjResult(ip));
        Tcl_DeleteInterp(ip);
        throw TclError(message);
    };
    if (Tcl_Init(ip) != TCL_OK) fail("cannot start Tcl: ");
    // Tk reads its options from ::argv; give it none, so nothing from the
    // process's command line can change how it starts.  ::argv0 names the
    // application and its window class.
    Tcl_SetVar2Ex(ip, "argv0", nullptr, new_text(app_name), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ip, "argv", nullptr, Tcl_NewListObj(0, nullptr), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ip, "argc", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    if (Tk_Init(ip) != TCL_OK) fail("cannot start Tk: ");
    shared_->interp = ip;

    // Background errors go to the C++ handler instead of Tk's dialog.
    std::string name = shared_->unique("qv_bgerror");
    Tcl_CreateObjCommand(ip, name.c_str(), background_error_proc, shared_.get(), nullptr);
    eval_words(ip, std::vector<Obj>{Obj("interp"), Obj("bgerror"), Obj(""), Obj(name)});

    shared_->release_command = shared_->unique("qv_release");
    Tcl_CreateObjCommand(ip, shared_->release_command.c_str(), release_kept_proc, shared_.get(), nullptr);
}

Interp::~Interp() {
    Tcl_Interp* ip = shared_->interp;
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->accepting = false;
            dropped.swap(shared_->queue);
        }
    }
    Tcl_DeleteEvents(wake_delete_filter, shared_.get());
    if (Tk_MainWindow(ip) != nullptr) eval_quietly(ip, {"destroy", "."});
    // Timers belong to the thread, not the interpreter: cancel ours.
    std::vector<detail::TimerData*> timers(shared_->timers.begin(), shared_->timers.end());
    for (detail::TimerData* d : timers) cancel_timer(d);
    {
        // Objects of windows that never saw their <Destroy>.
        auto kept = std::move(shared_->kept);
        shared_->kept.clear();
    }
    shared_->interp = nullptr;
    Tcl_DeleteInterp(ip);
}

void Interp::check_thread() const {
    if (std::this_thread::get_id() != owner_) {
        throw std::logic_error("the Tk interpreter was used from a thread that did not create it");
    }
}

Obj Interp::call(std::initializer_list<Obj> words) {
    return call(std::span<const Obj>(words.begin(), words.size()));
}

Obj Interp::call(std::span<const Obj> words) {
    check_thread();
    return eval_words(shared_->interp, words);
}

bool Interp::exists(const Widget& widget) {
    return call({"winfo", "exists", widget}).as_bool();
}

bool Interp::managed(const Widget& widget) { return !call({"winfo", "manager", widget}).str().empty(); }

Widget Interp::unique_child(const Widget& parent, std::string_view stem) {
    check_child_name(stem);
    return parent.child(shared_->unique(stem));
}

Command Interp::command_fn(CommandFn fn) {
    check_thread();
    if (!fn) throw core::ValueError("a command needs a callback");
    std::string name = shared_->unique("qv_cb");
    auto* data = new std::shared_ptr<detail::CommandData>(
        std::make_shared<detail::CommandData>(detail::CommandData{shared_, std::move(fn)}));
    Tcl_CreateObjCommand(shared_->interp, name.c_str(), command_proc, data, command_delete);
    return Command(shared_, std::move(name));
}

Binding Interp::bind(const Obj& tag, std::string_view sequence, EventFn fn, bool add) {
    if (!fn) throw core::ValueError("a binding needs a callback");
    Binding b;
    b.command_ = command([fn = std::move(fn)](const std::vector<Obj>& args) { fn(parse_event(args)); });
    b.shared_ = shared_;
    b.tag_ = tag.str();
    b.script_ = b.command_.name() + kEventFields;
    std::string seq(sequence);
    call({"bind", tag, seq, add ? "+" + b.script_ : b.script_});
    b.sequences_.push_back(std::move(seq));
    return b;
}

Binding Interp::bind_break(const Obj& tag, std::string_view sequence, BreakFn fn, bool add) {
    if (!fn) throw core::ValueError("a binding needs a callback");
    Binding b;
    b.command_ = command([fn = std::move(fn)](const std::vector<Obj>& args) -> Obj {
        return Obj(fn(parse_event(args)) ? "break" : "");
    });
    b.shared_ = shared_;
    b.tag_ = tag.str();
    // Only the generated command name and the % fields go into the script.
    b.script_ = "if {[" + b.command_.name() + kEventFields + "] eq {break}} break";
    std::string seq(sequence);
    call({"bind", tag, seq, add ? "+" + b.script_ : b.script_});
    b.sequences_.push_back(std::move(seq));
    return b;
}

void Interp::keep_while_exists(const Widget& widget, std::shared_ptr<void> object) {
    check_thread();
    if (!exists(widget)) throw core::ValueError("no window " + widget.path());
    auto& list = shared_->kept[widget.path()];
    if (list.empty()) {
        const std::string script = Obj::list({shared_->release_command, "%W", widget.path()}).str();
        call({"bind", widget, "<Destroy>", "+" + script});
    }
    list.push_back(std::move(object));
}

Binding Interp::bind_wheel(const Obj& tag, EventFn fn, bool add) {
    if (!fn) throw core::ValueError("a binding needs a callback");
    Binding b;
    b.command_ = command([fn = std::move(fn)](const std::vector<Obj>& args) {
        Event e = parse_event(args);
        if (e.type == kButtonPress) {
            // X11 reports each wheel notch as a press of button 4 or 5.
            if (e.button == 4) {
                e.delta = 120;
            } else if (e.button == 5) {
                e.delta = -120;
            } else {
                return;
            }
        }
        fn(e);
    });
    b.shared_ = shared_;
    b.tag_ = tag.str();
    b.script_ = b.command_.name() + kEventFields;
    for (const char* seq : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
        call({"bind", tag, seq, add ? "+" + b.script_ : b.script_});
        b.sequences_.emplace_back(seq);
    }
    return b;
}

Timer Interp::after(int ms, std::function<void()> fn) {
    check_thread();
    if (!fn) throw core::ValueError("a timer needs a callback");
    auto d = std::make_shared<detail::TimerData>();
    d->shared = shared_;
    d->fn = std::move(fn);
    d->idle = false;
    d->token = Tcl_CreateTimerHandler(std::max(ms, 0), timer_proc, d.get());
    d->pending = true;
    shared_->timers.insert(d.get());
    return Timer(std::move(d));
}

Timer Interp::after_idle(std::function<void()> fn) {
    check_thread();
    if (!fn) throw core::ValueError("a timer needs a callback");
    auto d = std::make_shared<detail::TimerData>();
    d->shared = shared_;
    d->fn = std::move(fn);
    d->idle = true;
    Tcl_DoWhenIdle(idle_proc, d.get());
    d->pending = true;
    shared_->timers.insert(d.get());
    return Timer(std::move(d));
}

bool Interp::post(std::function<void()> fn) const { return post_to(shared_, std::move(fn)); }

Var Interp::var(const Obj& initial) {
    check_thread();
    Var v(shared_, "::" + shared_->unique("qv_var"));
    v.set(initial);
    return v;
}

Photo Interp::photo() {
    check_thread();
    std::string name = shared_->unique("qv_img");
    call({"image", "create", "photo", name});
    return Photo(shared_, std::move(name));
}

void Interp::set_callback_error_handler(ErrorHandler handler) {
    shared_->error_handler = std::move(handler);
}

void Interp::set_background_error_handler(BackgroundErrorHandler handler) {
    shared_->background_handler = std::move(handler);
}

void Interp::mainloop() {
    check_thread();
    Tk_MainLoop();
}

void Interp::update() { call({"update"}); }

void Interp::update_idletasks() { call({"update", "idletasks"}); }

bool Interp::do_one_event(bool wait) {
    check_thread();
    return Tcl_DoOneEvent(TCL_ALL_EVENTS | (wait ? 0 : TCL_DONT_WAIT)) != 0;
}

}  // namespace platform::tk
