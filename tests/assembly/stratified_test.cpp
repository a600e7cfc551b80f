// SPDX-License-Identifier: GPL-3.0-or-later
// Strata and quotas of the stratified draw, and the selection-sampling walk with a fixed generator.
#include "assembly/stratified.h"
#include "assemblyfixture.h"

#include <gtest/gtest.h>

using namespace sj;

namespace {

struct PlanCase {
    int n, a;
    QVector<int> sizes, quotas;
};

class StrataPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(StrataPlan, SizesAndQuotas) {
    const PlanCase& c = GetParam();
    const StratumPlan plan = planStrata(c.n, c.a);
    EXPECT_EQ(plan.sizes, c.sizes);
    EXPECT_EQ(plan.quotas, c.quotas);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrataPlan,
    ::testing::Values(PlanCase{40, 7, {8, 8, 8, 8, 8}, {2, 2, 1, 1, 1}}, // k = 5
                      PlanCase{3, 2, {1, 2}, {1, 1}}, PlanCase{9, 1, {9}, {1}},
                      PlanCase{10, 4, {4, 3, 3}, {2, 1, 1}},                                 // n < 31: k = 3
                      PlanCase{100, 4, {34, 33, 33}, {2, 1, 1}},                             // a < 5: k = 3
                      PlanCase{60, 12, QVector<int>(10, 6), {2, 2, 1, 1, 1, 1, 1, 1, 1, 1}}, // k = 10
                      PlanCase{201, 25,
                               [] {
                                   QVector<int> v(20, 10);
                                   v[0] = 11;
                                   return v;
                               }(),
                               [] {
                                   QVector<int> v(20, 1);
                                   for (int i = 0; i < 5; ++i)
                                       v[i] = 2;
                                   return v;
                               }()}));

// Which candidates the walk takes, with the generator always giving 1 or always the largest value.
struct WalkCase {
    int n, a, draw;
    QVector<int> taken;
};

class StrataWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(StrataWalk, TakesTheQuotaOfEveryStratum) {
    const WalkCase& c = GetParam();
    sjtest::FixedRandom random(c.draw);
    QVector<int> taken;
    const int count = stratifiedDraw(c.n, c.a, random, [&](int i) {
        taken << i;
        return true;
    });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(count, c.a);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrataWalk,
                         ::testing::Values(WalkCase{40, 7, 1, {0, 1, 8, 9, 16, 24, 32}},
                                           WalkCase{40, 7, 0, {6, 7, 14, 15, 23, 31, 39}},
                                           WalkCase{3, 2, 1, {0, 1}}, WalkCase{3, 2, 0, {0, 2}},
                                           WalkCase{5, 1, 0, {4}}));

TEST(StrataWalkRefused, QuestionsAlreadyInThePaperAreNotCounted) {
    sjtest::FixedRandom random(0);
    // Even candidates are already in the paper: with the largest draws only the last questions of each
    // stratum come up, so the first two strata fall one short of their quota of 2.
    QVector<int> taken;
    const int count = stratifiedDraw(40, 7, random, [&](int i) {
        if (i % 2 == 0) return false;
        taken << i;
        return true;
    });
    EXPECT_EQ(count, 5);
    EXPECT_EQ(taken, QVector<int>({7, 15, 23, 31, 39}));
    // Nothing wanted or nothing there: nothing drawn.
    EXPECT_EQ(stratifiedDraw(5, 0, random, [](int) { return true; }), 0);
    EXPECT_EQ(stratifiedDraw(0, 3, random, [](int) { return true; }), 0);
}

} // namespace
