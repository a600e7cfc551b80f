// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stratified draw: the eligible questions of a condition, in query order, are cut into consecutive
// strata and the wanted count is shared out over them; each stratum is then walked once with selection
// sampling, so a row draws evenly over the whole ordered list instead of clustering.
#include <QVector>
#include <functional>
#include <random>

namespace sj {

// Uniform draws for the assembly; tests inject a fixed sequence.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seed(quint64 value) = 0;
    // A uniform draw from 1 .. m (m >= 1).
    virtual int uniform(int m) = 0;
};

class StdRandomSource : public RandomSource {
public:
    void seed(quint64 value) override { engine_.seed(value); }
    int uniform(int m) override { return std::uniform_int_distribution<int>(1, qMax(1, m))(engine_); }

private:
    std::mt19937_64 engine_{5489u};
};

struct StratumPlan {
    QVector<int> sizes;  // questions per stratum, in order
    QVector<int> quotas; // questions wanted from each stratum
};

// Strata for n eligible questions and a wanted ones (a < n): a = 1 one stratum; a = 2 two strata of
// n/2 and n - n/2; otherwise k = 3 when n < 31 or a < 5, else 5 when n < 51 or a < 10, else 10 when
// n < 101 or a < 20, else 20. Sizes n/k and quotas a/k (truncated), remainders one each to the first strata.
StratumPlan planStrata(int n, int a);

// Walks candidates 0 .. n-1 once in order and draws a of them (a < n) by the plan: per candidate one
// uniform draw x from 1 .. questions left in the stratum; when x <= quota - taken, tryTake(i) is asked to
// add it (false: already in the paper, not counted). Stops as soon as a were taken. Returns the number taken.
int stratifiedDraw(int n, int a, RandomSource& random, const std::function<bool(int)>& tryTake);

} // namespace sj
