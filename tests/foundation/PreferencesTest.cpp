/*
 * Checks how the preference groups turn raw values in the standard defaults store into typed
 * settings, and back. Most tests write a raw value under its key and read it through a group, or
 * set it through a group and read the key. Values that are missing or not accepted read as
 * defaults. The fixture empties the stores before each of these tests, but the interface style is
 * set through a static call and is not part of that reset. The last tests need no store and check
 * the enum tables that settings pickers depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PreferenceStoreFixture.h"
#include "foundation/preferences/CMDatabaseConstants.h"
#include "foundation/preferences/Preferences.h"

using namespace cobblemere;

using PreferencesTest = PreferenceStoreTest;

TEST_F(PreferencesTest, DefaultsWithNothingStored) {
    // The group is held by reference and reads the store on each call, so values written later
    // show through the same object.
    const auto& general = Preferences::general();
    EXPECT_FALSE(general.enableRegexpOperator());
    EXPECT_EQ(general.foreignKeyConstraintsState(), CMDatabaseConstants::ForeignKeyConstraintsState::default_);
    EXPECT_EQ(general.foreignKeyConstraintsPragma(), "");
    EXPECT_TRUE(general.showTableRecordCountsWhenOpenDatabase());
    EXPECT_EQ(Preferences::dataEditor().limitRowsStyle(), PreferencesLimitRowsStyle::limit1000);
    const auto& text = Preferences::textEditing();
    EXPECT_EQ(text.tabWidth(), 4);
    EXPECT_EQ(text.tabKeyBehavior(), PreferencesTextEditingTabKeyBehavior::insertsTabCharacter);
    EXPECT_EQ(text.tabKeyCharacters(), "\t");
    EXPECT_TRUE(text.indentWhenTypingReturn());
    const auto& format = Preferences::formatQuery();
    EXPECT_EQ(format.keywordStyle(), PreferencesFormatQueryKeywordStyle::upperCase);
    EXPECT_FALSE(format.semicolonInASeparateLine());
    EXPECT_EQ(format.commaThatSplitColumnDefinitionStyle(),
              PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::leading);
    EXPECT_EQ(format.indentWidth(), 4);
    EXPECT_EQ(format.preferIndentStyle(), PreferencesFormatQueryPreferIndentStyle::spaces);
    const auto& fonts = Preferences::fontAndColor();
    EXPECT_EQ(fonts.lightModeThemeName(), "Light");
    EXPECT_EQ(fonts.darkModeThemeName(), "Dark");
    EXPECT_TRUE(fonts.fontAndColorThemes().empty());
}

TEST_F(PreferencesTest, GroupsReadTheirKeys) {
    defaults().set("PreferencesEnableRegexpOperator", true);
    defaults().set("PreferencesForeignKeyConstraintsState", "off");
    defaults().set("PreferencesShowTableRecordCountsWhenOpenDatabase", false);
    defaults().set("PreferencesTabKeyBehaviorKey", 1);
    // Raw behavior 1 means spaces, so the tab key characters become as many spaces as this width,
    // here two. With the tab character behavior the width would not show in them.
    defaults().set("PreferencesTabWidthKey", 2);
    defaults().set("PreferencesIndentWhenTypingReturnKey", false);
    defaults().set("PreferencesFormatQueryKeywordStyle", 2);
    defaults().set("PreferencesSemicolonInASeparateLine", true);
    defaults().set("PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle", 1);
    defaults().set("PreferencesIndentWidth", 8);
    defaults().set("PreferencesPreferIndentStyle", 1);
    EXPECT_TRUE(Preferences::general().enableRegexpOperator());
    EXPECT_EQ(Preferences::general().foreignKeyConstraintsPragma(), "PRAGMA foreign_keys = off;");
    EXPECT_FALSE(Preferences::general().showTableRecordCountsWhenOpenDatabase());
    EXPECT_EQ(Preferences::textEditing().tabKeyCharacters(), "  ");
    EXPECT_TRUE(Preferences::textEditing().isTabKeyBehaviorSetToInsertsSpaces());
    EXPECT_FALSE(Preferences::textEditing().indentWhenTypingReturn());
    EXPECT_EQ(Preferences::formatQuery().keywordStyle(), PreferencesFormatQueryKeywordStyle::original);
    EXPECT_TRUE(Preferences::formatQuery().semicolonInASeparateLine());
    EXPECT_EQ(Preferences::formatQuery().commaThatSplitColumnDefinitionStyle(),
              PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing);
    EXPECT_EQ(Preferences::formatQuery().indentWidth(), 8);
    EXPECT_EQ(Preferences::formatQuery().preferIndentStyle(), PreferencesFormatQueryPreferIndentStyle::tabs);
    // The setter stores the case's raw text, "on", under the same key that was filled by hand
    // above, replacing "off".
    Preferences::general().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::on);
    EXPECT_EQ(defaults().stringValue("PreferencesForeignKeyConstraintsState"), "on");
    EXPECT_EQ(Preferences::general().foreignKeyConstraintsPragma(), "PRAGMA foreign_keys = on;");
}

TEST_F(PreferencesTest, OutOfRangeStoredValuesReadAsDefaults) {
    struct Case {
        const char* key;
        PropertyValue stored;
    } cases[] = {
        {"PreferencesTabWidthKey", PropertyValue(0)},
        {"PreferencesTabWidthKey", PropertyValue(std::int64_t{1000000000000})},  // from a hostile mirror
        {"PreferencesIndentWidth", PropertyValue(-1)},
        {"PreferencesIndentWidth", PropertyValue(std::int64_t{1000000000000})},
    };
    // With the tab key set to insert spaces, its characters are built from the width, so an
    // unbounded width would become a string of that length. Each case must give four spaces
    // instead.
    defaults().set("PreferencesTabKeyBehaviorKey", 1);
    for (const auto& c : cases) {
        // Values stay in the store from one case to the next. While the indent width cases run,
        // the tab width key still holds 1000000000000, so both checks keep covering a value out of
        // range.
        defaults().set(c.key, c.stored);
        EXPECT_EQ(Preferences::textEditing().tabWidth(), 4) << c.key;
        EXPECT_EQ(Preferences::formatQuery().indentWidth(), 4) << c.key;
        EXPECT_EQ(Preferences::textEditing().tabKeyCharacters(), "    ");
    }
    Preferences::textEditing().setTabWidth(PreferencesTextEditing::maximumTabWidth + 1);
    // The setter applies the bound before storing: one above the maximum is written as the default
    // 4, not cut down to the maximum. The maximum itself is accepted.
    EXPECT_EQ(defaults().integerValue("PreferencesTabWidthKey"), 4);
    Preferences::textEditing().setTabWidth(PreferencesTextEditing::maximumTabWidth);
    EXPECT_EQ(Preferences::textEditing().tabWidth(), PreferencesTextEditing::maximumTabWidth);

    // Raw values 0 to 2 cover the keyword styles, so 3 matches no case and reads as the default.
    defaults().set("PreferencesFormatQueryKeywordStyle", 3);
    EXPECT_EQ(Preferences::formatQuery().keywordStyle(), PreferencesFormatQueryKeywordStyle::upperCase);
    // Raw text must match a case exactly, including its capitals. Only "NoLimit", stored below,
    // selects noLimit.
    for (const char* raw : {"noLimit", "nolimit", "NOLIMIT", "limit1000"}) {
        defaults().set("PreferencesLimitRowsStyle", raw);
        EXPECT_EQ(Preferences::dataEditor().limitRowsStyle(), PreferencesLimitRowsStyle::limit1000) << raw;
    }
    defaults().set("PreferencesLimitRowsStyle", "NoLimit");
    EXPECT_EQ(Preferences::dataEditor().limitRowsStyle(), PreferencesLimitRowsStyle::noLimit);
}

TEST_F(PreferencesTest, FontSizesAreBounded) {
    struct Case {
        double stored, expected;
    } cases[] = {{18, 18},
                 {1e12, PreferencesFontAndColor::maximumFontSize},
                 {0.5, PreferencesFontAndColor::minimumFontSize},
                 {0, 14},
                 {-3, 14},
                 {std::numeric_limits<double>::infinity(), 14},
                 {std::nan(""), 14}};
    for (const auto& c : cases) EXPECT_EQ(PreferencesFontAndColor::boundedFontSize(c.stored), c.expected) << c.stored;
}

TEST_F(PreferencesTest, ThemeNameFollowsTheInterfaceStyle) {
    const auto& fonts = Preferences::fontAndColor();
    fonts.setLightModeThemeName("Paper");
    fonts.setDarkModeThemeName("Night");
    PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::dark);
    EXPECT_EQ(fonts.themeName(), "Night");
    // The style is dark at this point, so the empty name resets the dark key to its default "Dark"
    // and leaves the light theme alone.
    fonts.setThemeName("");
    EXPECT_EQ(defaults().stringValue("PreferencesFontAndColorDarkModeThemeName"), "Dark");
    EXPECT_EQ(fonts.lightModeThemeName(), "Paper");
    // An unspecified style is treated as light, for reading here and for writing below, where the
    // loop has left the style unspecified.
    for (auto style : {UserInterfaceStyle::light, UserInterfaceStyle::unspecified}) {
        PreferencesFontAndColor::setCurrentInterfaceStyle(style);
        EXPECT_EQ(fonts.themeName(), "Paper");
    }
    fonts.setThemeName("Sepia");
    EXPECT_EQ(fonts.lightModeThemeName(), "Sepia");
    EXPECT_EQ(fonts.darkModeThemeName(), "Dark");
}

TEST_F(PreferencesTest, SharedGroupsAreOneInstanceAcrossThreads) {
    // One slot per thread, sized up front, so the threads write to separate elements and need no
    // lock. The slots are read only after every thread has joined.
    std::vector<const PreferencesGeneral*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = &Preferences::general();
            // Half the threads write true and half false, so the final value depends on scheduling
            // and is not checked. The calls are there to make reads and writes overlap.
            Preferences::general().setEnableRegexpOperator(i % 2 == 0);
            Preferences::general().enableRegexpOperator();
        });
    for (auto& t : threads) t.join();
    for (auto* group : seen) EXPECT_EQ(group, &Preferences::general());
}

TEST(CMDatabaseConstants, ForeignKeyStatesByRawValue) {
    using State = CMDatabaseConstants::ForeignKeyConstraintsState;
    EXPECT_EQ(CMDatabaseConstants::foreignKeyConstraintsState("on"), State::on);
    // Matching is exact: other capitals, a trailing space and the empty string all give no state,
    // rather than falling back to the default one.
    for (const char* raw : {"ON", "", "Default", "off "})
        EXPECT_FALSE(CMDatabaseConstants::foreignKeyConstraintsState(raw)) << raw;
    const std::vector<State> all(CMDatabaseConstants::allForeignKeyConstraintsStates.begin(),
                                 CMDatabaseConstants::allForeignKeyConstraintsStates.end());
    // Comparing whole vectors fixes the order of the cases as well as their number.
    EXPECT_EQ(all, (std::vector<State>{State::default_, State::on, State::off}));
}

// A settings picker lists every case by its name and stores the chosen case's raw value: the names
// tell the cases apart and every raw value reads back as its case. (The settings screens' tests
// choose by these names and check what was stored.)
namespace {
template <UserDefaultsEnumProtocol T, typename Name>
void expectPickerCases(Name name) {
    std::set<std::string> names;
    // Walks the enum's own list of cases, so a case added to that list is covered without changing
    // this test.
    for (T value : UserDefaultsEnumTraits<T>::allCases) {
        const std::string shown = name(value);
        EXPECT_FALSE(shown.empty());
        EXPECT_TRUE(names.insert(shown).second) << "two cases show " << shown;
        // Converts the case to its raw value and back. Two cases sharing a raw value would fail,
        // since one raw value cannot read back as both.
        EXPECT_EQ(enumFromRawValue<T>(rawValue(value)), value) << shown;
    }
}
}  // namespace

TEST(PreferencesDisplayNames, EveryCaseHasItsOwnNameAndRawValue) {
    // A generic lambda postpones the choice of displayName until the enum type is known, so one
    // object serves each enum below. The foreign key states take their names from localizedTitle
    // instead.
    const auto byDisplayName = [](auto value) { return displayName(value); };
    expectPickerCases<PreferencesLimitRowsStyle>(byDisplayName);
    expectPickerCases<PreferencesTextEditingTabKeyBehavior>(byDisplayName);
    expectPickerCases<PreferencesFormatQueryKeywordStyle>(byDisplayName);
    expectPickerCases<PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle>(byDisplayName);
    expectPickerCases<PreferencesFormatQueryPreferIndentStyle>(byDisplayName);
    expectPickerCases<CMDatabaseConstants::ForeignKeyConstraintsState>(&CMDatabaseConstants::localizedTitle);
}
