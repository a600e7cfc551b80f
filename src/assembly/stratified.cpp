// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/stratified.h"

namespace sj {

// Example n = 40, a = 7: neither n < 31 nor a < 5 holds, but n < 51 does, so k = 5. That gives
// five strata of 8, and quotas of 7/5 = 1 each plus the remainder 2 given to the first two, so {2,
// 2, 1, 1, 1}.
StratumPlan planStrata(int n, int a) {
    StratumPlan plan;
    if (n <= 0 || a <= 0) return plan;
    if (a == 1) {
        plan.sizes = {n};
        plan.quotas = {1};
        return plan;
    }
    if (a == 2) {
        plan.sizes = {n / 2, n - n / 2};
        plan.quotas = {1, 1};
        return plan;
    }
    int k;
    if (n < 31 || a < 5)
        k = 3;
    else if (n < 51 || a < 10)
        k = 5;
    else if (n < 101 || a < 20)
        k = 10;
    else
        k = 20;
    plan.sizes.fill(n / k, k);
    plan.quotas.fill(a / k, k);
    for (int i = 0; i < n - k * (n / k); ++i)
        ++plan.sizes[i];
    for (int i = 0; i < a - k * (a / k); ++i)
        ++plan.quotas[i];
    return plan;
}

int stratifiedDraw(int n, int a, RandomSource& random, const std::function<bool(int)>& tryTake) {
    const StratumPlan plan = planStrata(n, a);
    if (plan.sizes.isEmpty()) return 0;
    const int k = int(plan.sizes.size());
    int stratum = 0;
    int left = plan.sizes[0];
    int taken = 0; // from the current stratum
    int total = 0; // for the row
    for (int i = 0; i < n; ++i) {
        // Empty strata (only possible with a tiny n) are passed over like exhausted ones.
        while (left <= 0 && stratum + 1 < k) {
            ++stratum;
            left = plan.sizes[stratum];
            taken = 0;
        }
        if (left <= 0) break;
        const int x = random.uniform(left);
        // Selection sampling: the chance is (quota - taken) / left, so with 8 left and 2 still
        // wanted, x must be 1 or 2. A refused tryTake still uses up the candidate, since left
        // drops either way.
        if (x <= plan.quotas[stratum] - taken && tryTake(i)) {
            ++taken;
            if (++total >= a) break;
        }
        --left;
    }
    return total;
}

} // namespace sj
