// Where a tab or an indent takes the text, as every reader of a format line
// counts it.
#include <array>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "format/geometry.h"

namespace {

constexpr std::array<int, 3> kStops = {4, 8, 20};
static_assert(tab_target(kStops, 5) == 8);
static_assert(tab_target(std::array<int, 0>{}, 5) == 6);

TEST(TabTarget, TheNextStopRightOfTheColumnElseOneColumnOn) {
    struct Case {
        int column, target;
    };
    const Case with_stops[] = {
        {0, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 20}, {19, 20}, {20, 21}, {57, 58},
    };
    for (const Case& c : with_stops) EXPECT_EQ(tab_target(kStops, c.column), c.target) << c.column;
    // The view keeps its stops as sizes; the rule is the same for them.
    const std::vector<size_t> as_sizes = {4, 8, 20};
    for (const Case& c : with_stops)
        EXPECT_EQ(tab_target(as_sizes, c.column), c.target) << c.column;
    const std::vector<size_t> none;
    for (int column : {0, 1, 9, 156}) EXPECT_EQ(tab_target(none, column), column + 1) << column;
}

}  // namespace
