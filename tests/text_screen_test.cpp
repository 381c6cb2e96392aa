/*
 * Checks that a new screen has its cursor in column 1.
 */
#include "console/text_screen.h"
#include <gtest/gtest.h>
TEST(TextScreen, Placeholder) { frostwhim::TextScreen s; EXPECT_EQ(s.CursorColumn(), 1); }
