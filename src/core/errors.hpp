// The program's error kinds, one hierarchy shared by every layer.
//
// ValueError      invalid input; its message is shown to the student.
//   StaticsError, MatrixError, DeflectionUnavailable, AnalysisError,
//   ProjectError and SingularMatrixError are kinds of value error.
// KeyError        a key or id that is not there.
// IndexError      a position outside a sequence.
// TypeError       a value of the wrong kind.
// ArithmeticError with ZeroDivisionError and OverflowError under it.
// Cancelled       work stopped on request (core/cancel.hpp), not an error
//                 of the input.
//
// C++ raises none of the arithmetic kinds by itself: code that must fail on a
// zero divisor, a singular matrix or an overflow checks and throws explicitly.
// Only these kinds (and what derives from them) become messages for the user;
// anything else is logged and reported as an unexpected error.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace core {

// Base of every error the program raises on purpose.  Catch `const Error&`
// to tell the program's own errors from unexpected ones.
class Error {
public:
    virtual ~Error() = default;
    // Short type name used in logs and error boxes ("ValueError", ...).
    virtual const char* kind() const noexcept = 0;
};

#define QV_DEFINE_ERROR(Name, Base)                                        \
    class Name : public Base {                                             \
    public:                                                                \
        using Base::Base;                                                  \
        const char* kind() const noexcept override { return #Name; }      \
    };

class ValueError : public std::invalid_argument, public Error {
public:
    using std::invalid_argument::invalid_argument;
    const char* kind() const noexcept override { return "ValueError"; }
};

class KeyError : public std::out_of_range, public Error {
public:
    using std::out_of_range::out_of_range;
    const char* kind() const noexcept override { return "KeyError"; }
};

class IndexError : public std::out_of_range, public Error {
public:
    using std::out_of_range::out_of_range;
    const char* kind() const noexcept override { return "IndexError"; }
};

class TypeError : public std::invalid_argument, public Error {
public:
    using std::invalid_argument::invalid_argument;
    const char* kind() const noexcept override { return "TypeError"; }
};

class ArithmeticError : public std::domain_error, public Error {
public:
    using std::domain_error::domain_error;
    const char* kind() const noexcept override { return "ArithmeticError"; }
};

QV_DEFINE_ERROR(ZeroDivisionError, ArithmeticError)
QV_DEFINE_ERROR(OverflowError, ArithmeticError)

// Kinds of value error with a message for the user.
QV_DEFINE_ERROR(StaticsError, ValueError)
QV_DEFINE_ERROR(MatrixError, ValueError)
QV_DEFINE_ERROR(SingularMatrixError, ValueError)
QV_DEFINE_ERROR(DeflectionUnavailable, ValueError)
QV_DEFINE_ERROR(AnalysisError, ValueError)
QV_DEFINE_ERROR(ProjectError, ValueError)

// Work stopped on request (core/cancel.hpp): no fault of the input and
// never a message for the student; whoever asked for the stop drops what
// the work would have given.
class Cancelled : public std::runtime_error, public Error {
public:
    using std::runtime_error::runtime_error;
    const char* kind() const noexcept override { return "Cancelled"; }
};

#undef QV_DEFINE_ERROR

// "TypeName: message" for any exception: the program's own kinds give their
// kind name, anything else its demangled dynamic type name without namespaces.
std::string describe(const std::exception& e);

// The message of a stored exception: its what() for a std::exception,
// "unknown error" for anything else.
std::string message_of(const std::exception_ptr& exc);

}  // namespace core
