#include <gtest/gtest.h>

#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

using namespace cobblemere;

TEST(LocalizedTexts, WithoutATranslationTheEnglishTextShows) {
    EXPECT_EQ(localizedOK(), "OK");
    EXPECT_EQ(localizedLoading(), "Loading...");
    EXPECT_EQ(localizedCommaStyle(), "Comma(“,”) that Split Column Definition Style");
    EXPECT_EQ(&localizedOK(), &localizedOK());  // looked up once
}

TEST(LocalizedTexts, ListRemovalQuotesBothNames) {
    EXPECT_EQ(localizedFormat(localizedRemoveFromListConfirmation(), {"a.sqlite", "Recents"}),
              "Are you sure you want to remove \"a.sqlite\" from \"Recents\" list?");
    EXPECT_EQ(localizedFormat(localizedNameTaken(), {"t1"}),
              "The name \"t1\" is already taken. Please choose a different name.");
}
