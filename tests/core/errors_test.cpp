#include "core/errors.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Errors, KindsDeriveFromTheStandardFamilies) {
    EXPECT_THROW(throw core::StaticsError("x"), std::invalid_argument);
    EXPECT_THROW(throw core::StaticsError("x"), core::ValueError);
    EXPECT_THROW(throw core::KeyError("x"), std::out_of_range);
    EXPECT_THROW(throw core::ZeroDivisionError("x"), core::ArithmeticError);
    EXPECT_THROW(throw core::SingularMatrixError("x"), core::ValueError);
}

TEST(Errors, DescribeNamesTheKind) {
    EXPECT_EQ(core::describe(core::StaticsError("Unstable")), "StaticsError: Unstable");
    EXPECT_EQ(core::describe(core::KeyError("n9")), "KeyError: n9");
    EXPECT_EQ(core::describe(std::runtime_error("boom")), "runtime_error: boom");
    EXPECT_EQ(core::describe(core::ValueError("")), "ValueError");
}

}  // namespace
