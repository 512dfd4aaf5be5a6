// The typed C++ face of the Tcl/Tk toolkit.  Only this library talks to Tcl;
// every window of the program is built through it.
//
// Rules of use
// ------------
// * One `Interp` owns one Tcl interpreter with Tk loaded.  It, every Obj and
//   every handle made from it (Command, Binding, Timer, Var, Photo) are used
//   only on the thread that created the Interp (the UI thread); the
//   Interp's methods throw std::logic_error when called from another thread.  The one exception is
//   `Interp::post` / `Poster::post`, which any thread may call: worker
//   threads hand their results to the UI thread that way.
// * Commands are called with their words as Tcl objects, never by pasting
//   text into a script:
//
//       tk.call({"ttk::label", ".status", "-text", user_text});
//       tk.call({".c", "create", "line", x1, y1, x2, y2, "-tags", "member"});
//
//   Text given to `call` is never parsed as Tcl: brackets, dollars, braces,
//   quotes and backslashes reach the widget unchanged.
// * C++ callbacks become Tcl commands through RAII handles (`Command`,
//   `Binding`, `Timer`).  The Tcl side of a handle is removed when the handle
//   dies, so keep the handle in the object that owns the widget.
// * Every callback Tcl makes into C++ (commands, bindings, timers, variable
//   traces, posted functions) runs behind one exception barrier: an exception
//   is caught at the bridge and handed to the callback error handler
//   (`set_callback_error_handler`); nothing propagates into Tcl's C frames
//   and the interpreter keeps working.  A command whose callback threw
//   returns an empty result to Tcl.
// * Tcl background errors (a failing Tcl script run from the event loop) go
//   to the background error handler (`set_background_error_handler`).
//
// Example
// -------
//
//       platform::tk::Interp tk;
//       auto quit = tk.command([&] { tk.call({"destroy", "."}); });
//       tk.call({"ttk::button", ".b", "-text", "Close", "-command", quit});
//       tk.call({"pack", ".b"});
//       auto click = tk.bind(".b", "<Button-3>", [](const platform::tk::Event& e) {
//           // e.x, e.y, e.widget ...
//       });
//       tk.mainloop();
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

struct Tcl_Obj;

namespace platform::tk {

class Command;
class Var;
class Photo;
class Widget;

namespace detail {
struct Shared;
struct TimerData;
struct TraceData;
}  // namespace detail

// A Tcl command failed.  what() is Tcl's error message; error_info() is
// Tcl's errorInfo (the Tcl-level traceback), empty when there is none.
class TclError : public std::runtime_error {
public:
    explicit TclError(const std::string& message, std::string error_info = {});
    const std::string& error_info() const noexcept { return info_; }

private:
    std::string info_;
};

// A Tcl value: one word of a command or the result of one.
//
// Made implicitly from text (const char*, std::string, std::string_view),
// integers, doubles, bool (as 1/0), a list of Obj (a Tcl list), and from the
// handles whose name is the word Tk needs: Widget (its path), Command (its
// command name, for -command options), Var (its variable name, for
// -textvariable / -variable) and Photo (its image name, for -image).
// A default Obj is the empty string.
//
// Accessors read the value back; a value that is not of the asked kind
// throws TclError.  Cheap to copy (reference counted).
class Obj {
public:
    Obj() = default;
    Obj(const char* text);
    Obj(std::string_view text);
    Obj(const std::string& text);
    Obj(bool value);
    Obj(double value);
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Obj(T value) {
        if constexpr (std::is_signed_v<T>) {
            init_signed(static_cast<long long>(value));
        } else {
            init_unsigned(static_cast<unsigned long long>(value));
        }
    }
    Obj(const std::vector<Obj>& items);
    Obj(const std::vector<std::string>& items);
    Obj(const Widget& widget);
    Obj(const Command& command);
    Obj(const Var& var);
    Obj(const Photo& photo);

    // A Tcl list of the given items: Obj::list({"a", 1, 2.5}).
    static Obj list(std::initializer_list<Obj> items);

    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(const Obj& other);
    Obj& operator=(Obj&& other) noexcept;
    ~Obj();

    // The value as text (UTF-8).
    std::string str() const;
    bool empty() const;
    // Numeric, boolean and list readings; throw TclError when the value is
    // not one.
    long long as_int() const;
    double as_double() const;
    bool as_bool() const;
    std::vector<Obj> as_list() const;
    std::vector<std::string> as_strings() const;
    std::vector<double> as_doubles() const;
    std::vector<long long> as_ints() const;

    // For the bridge: the underlying Tcl object (null for an empty default
    // Obj) and adoption of one (the Obj takes its own reference).
    Tcl_Obj* raw() const noexcept { return obj_; }
    static Obj adopt(Tcl_Obj* obj);

private:
    void init_signed(long long v);
    void init_unsigned(unsigned long long v);
    Tcl_Obj* obj_ = nullptr;
};

// A Tk window path (".", ".main", ".main.canvas").  A plain value; it does
// not own the window.
class Widget {
public:
    Widget() : path_(".") {}
    // The path must be "." or start with "." (throws core::ValueError).
    explicit Widget(std::string path);

    const std::string& path() const noexcept { return path_; }
    bool is_root() const noexcept { return path_ == "."; }
    // Path of a child window named `name`: no ".", not empty, and not
    // starting with an upper-case letter (Tk's rule); throws core::ValueError.
    Widget child(std::string_view name) const;
    // Path of the parent window; the root is its own parent.
    Widget parent() const;

    friend bool operator==(const Widget&, const Widget&) = default;

private:
    std::string path_;
};

// The fields Tk substitutes into a binding.  Fields an event type does not
// carry are 0 (numbers) or empty (text).
struct Event {
    std::string widget;  // %W: path of the window that received the event
    int x = 0;           // %x, %y: position in the window
    int y = 0;
    int x_root = 0;      // %X, %Y: position on the screen
    int y_root = 0;
    int delta = 0;       // %D: wheel delta; +120 per notch away from the user
    std::string keysym;  // %K: key symbol ("Return", "a", "F5")
    int keycode = 0;     // %k
    std::string text;    // %A: the character a key press types, if any
    int button = 0;      // %b: mouse button number
    int state = 0;       // %s: modifier/button state mask
    int width = 0;       // %w, %h: new size in <Configure>
    int height = 0;
    int type = 0;        // %T: X event type number (ButtonPress is 4)
    std::string data;    // %d: detail, or the -data of a virtual event
};

using EventFn = std::function<void(const Event&)>;
// A binding callback that may end the event's handling: true returns
// "break" to Tk, so the bindings of later tags do not run.
using BreakFn = std::function<bool(const Event&)>;
// What a command callback receives: the words Tcl passed after the
// command's name (e.g. the value a scale appends to its -command).
using CommandFn = std::function<Obj(const std::vector<Obj>& args)>;
using ErrorHandler = std::function<void(std::exception_ptr)>;
using BackgroundErrorHandler =
    std::function<void(const std::string& message, const std::string& error_info)>;

// A C++ callback registered as a Tcl command under a generated unique name.
// Pass it where Tk wants a command (-command, wm protocol, ...).  The Tcl
// command is deleted when the handle dies or reset() is called; a handle
// may safely die inside its own callback.  Movable, not copyable.
class Command {
public:
    Command() = default;
    Command(Command&& other) noexcept;
    Command& operator=(Command&& other) noexcept;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();

    const std::string& name() const noexcept { return name_; }
    explicit operator bool() const noexcept { return !name_.empty(); }
    void reset();

private:
    friend class Interp;
    Command(std::shared_ptr<detail::Shared> shared, std::string name);
    std::shared_ptr<detail::Shared> shared_;
    std::string name_;
};

// One or more event bindings of a tag (a window path, a class name or
// "all") to a C++ callback.  When the handle dies the binding scripts it
// added are removed (other scripts bound to the same sequence stay) and its
// command is deleted.  Movable, not copyable.
class Binding {
public:
    Binding() = default;
    Binding(Binding&& other) noexcept;
    Binding& operator=(Binding&& other) noexcept;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding();

    void reset();
    explicit operator bool() const noexcept { return static_cast<bool>(command_); }

private:
    friend class Interp;
    void unbind() noexcept;
    std::shared_ptr<detail::Shared> shared_;
    Command command_;
    std::string tag_;
    std::vector<std::string> sequences_;
    std::string script_;
};

// A pending `after ms` or `after idle` callback.  Cancelled when the handle
// dies or cancel() is called; a fired timer is spent (pending() false).
// Re-assigning a handle from inside its own callback (a repeating timer)
// is safe.  Movable, not copyable.
class Timer {
public:
    Timer() = default;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void cancel() noexcept;
    bool pending() const noexcept;

private:
    friend class Interp;
    explicit Timer(std::shared_ptr<detail::TimerData> data);
    std::shared_ptr<detail::TimerData> data_;
};

// A global Tcl variable with a generated unique name, for -textvariable,
// -variable and the like.  Write traces call C++ callbacks with the new
// value, whoever writes it (C++ or a widget).  The traces are removed and
// the variable unset when the handle dies.  Movable, not copyable.
class Var {
public:
    Var() = default;
    Var(Var&& other) noexcept;
    Var& operator=(Var&& other) noexcept;
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    ~Var();

    const std::string& name() const noexcept { return name_; }
    // Set the value (write traces fire); throws TclError if a trace rejects it.
    void set(const Obj& value);
    // Current value; empty when the variable does not exist.
    std::string get() const;
    // Call fn(new_value) after every write, for as long as this Var lives.
    void on_write(std::function<void(const std::string& value)> fn);
    // Remove every trace added with on_write.
    void clear_traces() noexcept;

private:
    friend class Interp;
    Var(std::shared_ptr<detail::Shared> shared, std::string name);
    void release() noexcept;
    std::shared_ptr<detail::Shared> shared_;
    std::string name_;
    std::vector<std::shared_ptr<detail::TraceData>> traces_;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A Tk photo image with a generated unique name, filled from pixel buffers.
// The image is deleted when the handle dies.  Movable, not copyable.
class Photo {
public:
    Photo() = default;
    Photo(Photo&& other) noexcept;
    Photo& operator=(Photo&& other) noexcept;
    Photo(const Photo&) = delete;
    Photo& operator=(const Photo&) = delete;
    ~Photo();

    const std::string& name() const noexcept { return name_; }

    // Replace the whole image with `width` x `height` pixels of straight
    // (not premultiplied) RGBA bytes, rows `stride` bytes apart.  The image
    // takes exactly that size.  Throws core::ValueError on bad dimensions.
    void put_rgba(const std::uint8_t* pixels, int width, int height, int stride);
    // The same from a Cairo ARGB32 surface's data: native-endian 32-bit
    // pixels with premultiplied alpha.
    void put_argb32_premultiplied(const std::uint8_t* pixels, int width, int height,
                                  int stride);
    // Clear to fully transparent (the size stays).
    void blank();

    int width() const;
    int height() const;
    // One pixel read back; throws core::IndexError outside the image.
    Rgba pixel(int x, int y) const;

private:
    friend class Interp;
    Photo(std::shared_ptr<detail::Shared> shared, std::string name);
    void release() noexcept;
    std::shared_ptr<detail::Shared> shared_;
    std::string name_;
};

// Thread-safe way to run a function on the UI thread: copy it to worker
// threads.  post() returns false (and drops fn) once the interpreter is gone.
// The function runs from the event loop, behind the exception barrier, in
// the order posted.
class Poster {
public:
    Poster() = default;
    bool post(std::function<void()> fn) const;

private:
    friend class Interp;
    explicit Poster(std::shared_ptr<detail::Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<detail::Shared> shared_;
};

// One Tcl interpreter with Tk loaded and its root window ".".
class Interp {
public:
    // Create the interpreter and load Tk.  `app_name` names the application
    // to the window system (its class is the name with a capital first
    // letter).  The process's command line is never shown to Tk.  Throws
    // TclError when Tk cannot start (no display, missing library scripts).
    explicit Interp(std::string_view app_name = "quorvane");
    // Destroys the root window (if still there), cancels this interpreter's
    // timers, drops posted functions not yet run, deletes the interpreter.
    // Never call from inside one of its own callbacks.
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Widget root() const { return Widget(); }

    // Run one Tcl/Tk command with the given words; returns its result.
    // Throws TclError (Tcl's message and errorInfo) when the command fails.
    Obj call(std::initializer_list<Obj> words);
    Obj call(std::span<const Obj> words);

    // True when the window exists.
    bool exists(const Widget& widget);
    // True when a geometry manager (pack, grid, place, ...) manages the window.
    bool managed(const Widget& widget);
    // A child path of `parent` not used before in this interpreter:
    // "<stem><n>".  The stem follows Widget::child's rules.
    Widget unique_child(const Widget& parent, std::string_view stem = "w");

    // Register a C++ callback as a Tcl command.  `fn` may take no arguments
    // or `const std::vector<Obj>&` (the words after the command name), and
    // may return nothing or something convertible to Obj (the command's
    // result).  Extra words are ignored by a no-argument callback.
    template <class F>
    [[nodiscard]] Command command(F fn);
    [[nodiscard]] Command command_fn(CommandFn fn);

    // Bind `sequence` ("<Button-1>", "<Configure>", "<<Modified>>", ...) on
    // `tag` to fn.  With add = false the callback replaces what was bound to
    // that sequence on that tag; with add = true it is added after it.
    [[nodiscard]] Binding bind(const Obj& tag, std::string_view sequence, EventFn fn,
                               bool add = false);
    // As bind, but fn's answer decides: true ends the event's handling here
    // (Tk's "break"), false lets the later binding tags see it.
    [[nodiscard]] Binding bind_break(const Obj& tag, std::string_view sequence, BreakFn fn,
                                     bool add = false);
    // Keeps `object` (typically handles a widget's callbacks need) alive
    // until `widget` is destroyed; then it is released.  The window must
    // exist; its path must not contain white space.
    void keep_while_exists(const Widget& widget, std::shared_ptr<void> object);
    // Mouse wheel on every platform: binds <MouseWheel> and, for X11, the
    // <Button-4> (away from the user) and <Button-5> (towards the user)
    // presses.  fn receives the event with `delta` normalised to +120 per
    // notch away from the user and -120 per notch towards, whichever event
    // delivered it.  Adds to existing bindings when add is true.
    [[nodiscard]] Binding bind_wheel(const Obj& tag, EventFn fn, bool add = false);

    // Run fn once after `ms` milliseconds (negative counts as 0), or when
    // the event loop is next idle.
    [[nodiscard]] Timer after(int ms, std::function<void()> fn);
    [[nodiscard]] Timer after_idle(std::function<void()> fn);

    // Run fn on this interpreter's thread from the event loop.  Safe from any
    // thread; see Poster.
    bool post(std::function<void()> fn) const;
    Poster poster() const { return Poster(shared_); }

    // A global variable with a unique generated name and an initial value.
    [[nodiscard]] Var var(const Obj& initial = {});
    // An empty photo image with a unique generated name.
    [[nodiscard]] Photo photo();

    // Where exceptions thrown by callbacks go.  The default prints
    // core::describe(e) to stderr.  An empty function restores the default.
    void set_callback_error_handler(ErrorHandler handler);
    // Where Tcl background errors go (message, errorInfo).  The default
    // prints both to stderr.  An empty function restores the default.
    void set_background_error_handler(BackgroundErrorHandler handler);

    // Process events until the root window is destroyed.
    void mainloop();
    // Process every pending event, window update and idle callback.
    void update();
    // Process pending idle callbacks and window redraws only.
    void update_idletasks();
    // Process one event; with wait, block until there is one.  Returns
    // whether an event was processed.
    bool do_one_event(bool wait = false);

private:
    void check_thread() const;
    std::shared_ptr<detail::Shared> shared_;
    std::thread::id owner_;
};

template <class F>
Command Interp::command(F fn) {
    if constexpr (std::is_invocable_v<F&, const std::vector<Obj>&>) {
        using R = std::invoke_result_t<F&, const std::vector<Obj>&>;
        return command_fn([fn = std::move(fn)](const std::vector<Obj>& args) mutable -> Obj {
            if constexpr (std::is_void_v<R>) {
                fn(args);
                return Obj();
            } else {
                return Obj(fn(args));
            }
        });
    } else {
        static_assert(std::is_invocable_v<F&>,
                      "a command callback takes no arguments or const std::vector<Obj>&");
        using R = std::invoke_result_t<F&>;
        return command_fn([fn = std::move(fn)](const std::vector<Obj>&) mutable -> Obj {
            if constexpr (std::is_void_v<R>) {
                fn();
                return Obj();
            } else {
                return Obj(fn());
            }
        });
    }
}

}  // namespace platform::tk
