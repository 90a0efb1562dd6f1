// Goals stated as a ratio of one benchmark's time to another's in the same run (a form beside
// the standard library's conversion of the same value), printed by the benchmark's main after
// the runs with the bound beside each.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct RatioGoal {
    std::string label;      // what is compared, as the table shows it
    std::string benchmark;  // its full name, arguments included
    std::string peer;
    double bound;           // at most this many times the peer's time
    bool realTime = false;  // compare wall-clock times (what a file's flush takes), not CPU times
};

inline std::vector<RatioGoal>& ratioGoals() {
    static std::vector<RatioGoal> goals;
    return goals;
}

inline bool addRatioGoal(RatioGoal goal) {
    ratioGoals().push_back(std::move(goal));
    return true;
}

}  // namespace bench
