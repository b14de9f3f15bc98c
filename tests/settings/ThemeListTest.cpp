/*
 * Exercises the theme list's rules against a preference store: ordering, copying, choosing,
 * deleting, renaming and resetting themes, plus two text rules that need no store. The fixture
 * fixes the interface style to light, so "the current mode" in these tests means the light-mode
 * choice. Tests change themes through ThemeList or by saving a CMTextAppearance, then read back
 * both the listed names and the stored entries. The two differ, because an unedited built-in is
 * listed without being stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundation/PreferenceStoreFixture.h"
#include "foundation/preferences/Preferences.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeList.h"

using namespace cobblemere;

namespace {

class ThemeListTest : public PreferenceStoreTest {
protected:
    // The base fixture prepares the store first. With the style fixed to light, adding copies
    // "Light" and choosing or removing acts on the light-mode name, whatever the desktop uses.
    void SetUp() override {
        PreferenceStoreTest::SetUp();
        PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::light);
    }
    // The style is set through the class, not through one preferences object, so it is put back
    // for the tests that follow.
    void TearDown() override { PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::unspecified); }

    const PreferencesFontAndColor& prefs() { return Preferences::fontAndColor(); }

    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& theme : ThemeList::sortedThemes(prefs().textAppearances()))
            names.push_back(theme.textAppearanceName);
        return names;
    }
    // Only saved entries appear here: "Light" and "Dark" are missing until an edited version of
    // them is saved.
    std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        for (const auto& [name, dictionary] : prefs().fontAndColorThemes()) names.push_back(name);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(ThemeListTest, AddNumbersCopiesWithABlankReusesFreedNumbersAndStopsAtSixteen) {
    EXPECT_EQ(listedNames(), (Names{"Light", "Dark"}));
    EXPECT_EQ(ThemeList::addCopyOfCurrent(prefs(), 100).name, "Light 2");
    EXPECT_EQ(ThemeList::addCopyOfCurrent(prefs(), 200).name, "Light 3");
    // The last argument is the theme to fall back to if the removed one was chosen. "Light 2" is
    // not chosen here, so only its number becomes free.
    ThemeList::remove(prefs(), "Light 2", "Light");
    const auto again = ThemeList::addCopyOfCurrent(prefs(), 300);
    EXPECT_EQ(again.result, ThemeList::AddResult::added);
    EXPECT_EQ(again.name, "Light 2");
    // Listed by creation time, so the newest copy comes last; the choice stays.
    EXPECT_EQ(listedNames(), (Names{"Light", "Dark", "Light 3", "Light 2"}));
    EXPECT_EQ(prefs().lightModeThemeName(), "Light");

    // Two built-ins and two copies make 4 themes; 12 more reach the limit of 16, which counts the
    // built-ins too.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(ThemeList::addCopyOfCurrent(prefs(), 400 + i).result, ThemeList::AddResult::added);
    ASSERT_EQ(prefs().textAppearances().size(), 16u);
    // A refused add must leave the store as it was, so the whole dictionary is compared, not just
    // its size.
    const auto before = prefs().fontAndColorThemes();
    EXPECT_EQ(ThemeList::addCopyOfCurrent(prefs(), 999).result, ThemeList::AddResult::full);
    EXPECT_EQ(prefs().fontAndColorThemes(), before);
}

TEST_F(ThemeListTest, CopyNamesCompareWithoutLetterCase) {
    // "light 2" already takes the number 2 despite its case, so the next free one is 3.
    EXPECT_EQ(ThemeList::copyName("Light", {"Light", "light 2"}), "Light 3");
    EXPECT_EQ(ThemeList::copyName("Mine", {"Light", "Dark"}), "Mine");
    // The number is added to the whole name, not counted up from the 2 it ends with.
    EXPECT_EQ(ThemeList::copyName("Light 2", {"Light", "Light 2"}), "Light 2 2");
}

TEST_F(ThemeListTest, EqualCreationTimesAreListedByName) {
    CMTextAppearance b = CMTextAppearance::lightAppearance();
    b.textAppearanceName = "b";
    b.creationTime = 5;
    b.saveToThemes();
    // "a" shares creation time 5 with "b" but is saved after it, so listing it first shows that
    // the name breaks the tie. "z" comes before both because its time is 1.
    CMTextAppearance a = b;
    a.textAppearanceName = "a";
    a.saveToThemes();
    CMTextAppearance early = b;
    early.textAppearanceName = "z";
    early.creationTime = 1;
    early.saveToThemes();
    EXPECT_EQ(listedNames(), (Names{"Light", "Dark", "z", "a", "b"}));
}

TEST_F(ThemeListTest, ChoosingTheChosenThemeWritesNothing) {
    int changes = 0;
    // Counts writes to the light-mode key, since a write of the same value would not show in the
    // value itself.
    auto observation =
        defaults().observe("PreferencesFontAndColorLightModeThemeName", [&](const std::string&) { ++changes; });
    EXPECT_FALSE(ThemeList::choose(prefs(), "Light"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(ThemeList::choose(prefs(), "Dark"));
    EXPECT_EQ(prefs().lightModeThemeName(), "Dark");
    EXPECT_EQ(prefs().darkModeThemeName(), "Dark");
}

TEST_F(ThemeListTest, DeletingTheCheckedThemeLeavesTheOtherModesDifferentChoice) {
    ThemeList::addCopyOfCurrent(prefs(), 10);  // Light 2
    ThemeList::addCopyOfCurrent(prefs(), 20);  // Light 3
    prefs().setLightModeThemeName("Light 3");
    prefs().setDarkModeThemeName("Light 2");
    // "Light 3" is the light-mode choice, so that mode moves to the fallback "Light 2".
    ThemeList::remove(prefs(), "Light 3", "Light 2");
    EXPECT_EQ(storedNames(), (Names{"Light 2"}));
    EXPECT_EQ(prefs().lightModeThemeName(), "Light 2");  // the row above
    EXPECT_EQ(prefs().darkModeThemeName(), "Light 2");   // untouched

    // Chosen for both modes: both fall back, the current mode to the row above.
    prefs().setLightModeThemeName("Light 2");
    prefs().setDarkModeThemeName("Light 2");
    // The fallback applies to the current mode only; dark mode returns to its own built-in,
    // "Dark".
    ThemeList::remove(prefs(), "Light 2", "Light");
    EXPECT_EQ(prefs().lightModeThemeName(), "Light");
    EXPECT_EQ(prefs().darkModeThemeName(), "Dark");
    EXPECT_TRUE(storedNames().empty());
}

TEST_F(ThemeListTest, RenameMovesEntryAndChoicesAndRefusesCollisions) {
    ThemeList::addCopyOfCurrent(prefs(), 10);  // Light 2
    ThemeList::addCopyOfCurrent(prefs(), 20);  // Light 3
    prefs().setLightModeThemeName("Light 2");
    prefs().setDarkModeThemeName("Light 2");
    std::vector<std::pair<std::string, std::string>> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        CMTextAppearance::CMTextAppearanceNameDidChangeNotification,
        [&](const Notification& n) { posted.push_back(*CMTextAppearance::changedNames(n)); });

    // This is a copy of the stored theme. A successful rename updates it as well, and a refused
    // one leaves its name alone.
    CMTextAppearance theme = prefs().textAppearances().at("Light 2");
    EXPECT_FALSE(ThemeList::rename(prefs(), theme, "Mine").has_value());
    EXPECT_EQ(theme.textAppearanceName, "Mine");
    EXPECT_EQ(storedNames(), (Names{"Light 3", "Mine"}));
    EXPECT_EQ(prefs().lightModeThemeName(), "Mine");
    EXPECT_EQ(prefs().darkModeThemeName(), "Mine");
    // "Mine" keeps creation time 10 and so stays ahead of "Light 3" with 20.
    EXPECT_EQ(listedNames(), (Names{"Light", "Dark", "Mine", "Light 3"}));  // keeps its place
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{"Light 2", "Mine"}}));

    const auto before = prefs().fontAndColorThemes();
    // Renaming "Mine" to itself is no error but writes and posts nothing. The others collide with
    // a stored theme or a built-in, compared without letter case.
    for (const std::string name : {"Mine", "light 3", "LIGHT 3", "Dark", "light"}) {
        SCOPED_TRACE(name);
        const auto error = ThemeList::rename(prefs(), theme, name);
        EXPECT_EQ(error.has_value(), name != "Mine");
        EXPECT_EQ(prefs().fontAndColorThemes(), before);
        EXPECT_EQ(theme.textAppearanceName, "Mine");
    }
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ThemeListTest, ResetDropsTheEditedBuiltInAndPostsItsValues) {
    CMTextAppearance dark = CMTextAppearance::darkAppearance();
    dark.keywordColor = CMColor{0.1, 0.2, 0.3, 1};
    ThemeList::saveAndPost(dark);
    ASSERT_EQ(prefs().textAppearances().at("Dark").keywordColor, dark.keywordColor);
    std::vector<CMTextAppearance> posted;
    // Observing starts after the save above, so only the post made by the reset is counted.
    auto token = NotificationCenter::defaultCenter().addObserver(
        CMTextAppearance::CMTextAppearanceDidUpdateNotification,
        [&](const Notification& n) { posted.push_back(*CMTextAppearance::updatedAppearance(n)); });
    EXPECT_TRUE(ThemeList::resetBuiltIn(prefs(), "Dark"));
    EXPECT_TRUE(storedNames().empty());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], CMTextAppearance::darkAppearance());
    // Only built-in themes can be reset; any other name returns false.
    EXPECT_FALSE(ThemeList::resetBuiltIn(prefs(), "Mine"));
}

TEST(ThemeListRules, FontSizeText) {
    // Numbers lose their fraction and are held to 1 through 128: "12.9" gives 12, "500" gives 128
    // and "-7" gives 1. Text that is not wholly a plain number gives 18, including spaces, a
    // decimal comma, hexadecimal and "nan". Infinities and the overflowing "1e400" count as very
    // large or very small, not as bad text.
    const std::vector<std::pair<std::string, int>> cases = {
        {"0", 1},    {"3", 3},     {"500", 128}, {"12.9", 12}, {"", 18},       {"nan", 18}, {"inf", 128},
        {" 12", 18}, {"12 ", 18},  {"12,5", 18}, {"-7", 1},    {"1e400", 128}, {"-inf", 1}, {"24", 24},
        {"4", 4},    {"128", 128}, {"0x10", 18}, {"abc", 18},  {"1", 1},       {"1.9", 1},  {"0.5", 1},
    };
    for (const auto& [text, size] : cases) EXPECT_EQ(ThemeList::parseFontSize(text), size) << '"' << text << '"';
}

TEST(ThemeListRules, ReservedNames) {
    // The whole name is compared without letter case, so "darker" and "Light 2" below remain
    // acceptable.
    for (const std::string name : {"", "light", "Light", "DARK", "dArK"})
        EXPECT_FALSE(ThemeList::isAcceptableName(name)) << name;
    for (const std::string name : {"Light 2", "darker", "x"}) EXPECT_TRUE(ThemeList::isAcceptableName(name)) << name;
}

}  // namespace
