#include "api/body_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BodyBudgetTest, TakesWhatFitsAndRefusesWhatWouldPassTheCapacity)
{
    struct Step
    {
        enum { Take, GiveBack } action;
        qint64 bytes;
        bool taken; ///< for Take: whether it fits
        qint64 inUseAfter;
    };
    const std::vector<Step> steps = {
        {Step::Take, 600, true, 600},
        {Step::Take, 500, false, 600}, // would pass 1000: nothing is taken
        {Step::Take, 400, true, 1000}, // exactly full
        {Step::Take, 1, false, 1000},
        {Step::Take, 0, true, 1000},   // an empty body always fits
        {Step::GiveBack, 600, true, 400},
        {Step::Take, 500, true, 900},
        {Step::Take, -1, false, 900},  // never a negative share
        {Step::GiveBack, 900, true, 0},
        {Step::Take, 1001, false, 0},  // larger than the whole budget
    };
    BodyBudget budget(1000);
    EXPECT_EQ(budget.capacity(), 1000);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        if (step.action == Step::Take)
            EXPECT_EQ(budget.take(step.bytes), step.taken) << "step " << i;
        else
            budget.giveBack(step.bytes);
        EXPECT_EQ(budget.inUse(), step.inUseAfter) << "step " << i;
    }
}

TEST(BodyBudgetTest, AZeroBudgetLetsOnlyEmptyBodiesIn)
{
    BodyBudget budget(0);
    EXPECT_TRUE(budget.take(0));
    EXPECT_FALSE(budget.take(1));
    EXPECT_EQ(budget.inUse(), 0);
}

} // namespace
