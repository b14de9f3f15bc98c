/*
 * Drives the close counter and the review prompt through close(), which counts one close and then
 * runs the scheduled step synchronously. The count and the last prompted version live in
 * UserDefaults::standard(), so SetUp removes both keys before each test. Tests steer the outcome
 * through presenting and exists, and read it from scheduled, asked and the stored preferences.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/AppStoreReviewRequester.h"
#include "foundation/preferences/ReviewPromptPreferences.h"
#include "platform/UserDefaults.h"

namespace cobblemere {
namespace {

using Requester = AppStoreReviewRequester;

// Closes with Done, as the application's hook does, and records what was scheduled and asked.
class ReviewPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().remove("ProcessCompletedCount");
        UserDefaults::standard().remove("LastVersionPromptedForReview");
        Requester::setReviewRequestHook([this] { ++asked; });
    }
    // The hook captures this, so it must be replaced before the fixture is destroyed.
    void TearDown() override { Requester::setReviewRequestHook({}); }

    // One close under `version`; the scheduled step runs at once unless `holdStep`.
    void close(const std::string& version) {
        Requester::incrementProcessCompletedCount();
        Requester::requestReviewIfAppropriate(version, presenter,
                                              [this](std::chrono::milliseconds delay, std::function<void()> step) {
                                                  // The delay is only compared, not waited for, which
                                                  // keeps the tests fast.
                                                  EXPECT_EQ(delay, std::chrono::milliseconds(2000));
                                                  ++scheduled;
                                                  step();
                                              });
    }

    bool presenting = false;
    bool exists = true;
    // The lambdas read exists and presenting when they are called, so a test can change either
    // between two closes.
    Requester::Presenter presenter{[this] { return exists; }, [this] { return presenting; }, [] { return true; }};
    int scheduled = 0;
    int asked = 0;
};

TEST_F(ReviewPromptTest, MissingKeysReadAsZeroAndTheEmptyText) {
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 0);
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "");
}

// Closes one to three schedule nothing; the fourth does. Asking does not reset the count: 3 + 1 +
// 2 closes under 1.0 and one under 1.1 leave 7.
TEST_F(ReviewPromptTest, TheFourthCloseAsksOncePerVersion) {
    for (int i = 0; i < 3; ++i) close("1.0");
    EXPECT_EQ(scheduled, 0);
    close("1.0");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "1.0");
    close("1.0");
    close("1.0");
    EXPECT_EQ(asked, 1) << "the same version never asks twice";
    close("1.1");
    EXPECT_EQ(asked, 2) << "a new version asks again";
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 7);
}

// Starting from 10 puts the next close past the threshold. While something is presented the
// version stays unstored, so a later close of 2.0 can still go ahead.
TEST_F(ReviewPromptTest, AScreenShownOverItStoresNothingAndAGoneScreenStillStores) {
    ReviewPromptPreferences::processCompletedCount.setWrappedValue(10);
    presenting = true;
    close("2.0");
    EXPECT_EQ(scheduled, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "");
    presenting = false;
    exists = false;
    close("2.0");
    EXPECT_EQ(asked, 0) << "nothing to show it over";
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "2.0");
}

// The step after the maximum is 1, not 0 or a negative number.
TEST_F(ReviewPromptTest, TheCountWrapsAtTheLargestInteger) {
    ReviewPromptPreferences::processCompletedCount.setWrappedValue(std::numeric_limits<std::int64_t>::max());
    Requester::incrementProcessCompletedCount();
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 1);
}

}  // namespace
}  // namespace cobblemere
