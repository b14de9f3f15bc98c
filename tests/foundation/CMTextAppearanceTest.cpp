/*
 * Checks how editor themes become dictionaries of strings, are kept in the preference store, are
 * listed beside two built-in themes and are chosen for the light or dark interface style. A theme
 * goes from its fields to texts, into one stored dictionary keyed by theme name, and back through
 * a reader that fills gaps and refuses entries without a name. The store and the interface style
 * are shared state, so tests that depend on a style set it before reading. The colour and number
 * texts are also tested apart, since stored colours and sizes rely on them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DecimalCommaLocale.h"
#include "PreferenceStoreFixture.h"
#include "foundation/CMColor.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/preferences/Preferences.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {
namespace {

// Holds the saved themes as one dictionary from theme name to entry. A built-in theme is in it
// only once it has been saved under its own name.
const char* const themesKey = "PreferencesFontAndColorThemes";

class CMTextAppearanceTest : public PreferenceStoreTest {
protected:
    // The interface style is static and not part of the store, so a test that sets dark would
    // otherwise change which preset the tests after it get.
    void TearDown() override { PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::unspecified); }

    // Builds a raw stored entry whose values can be of other types than string. A theme's own
    // dictionary form holds only strings, so it cannot produce the numeric FontSize that some
    // tests need.
    static PropertyValue entry(std::initializer_list<std::pair<const std::string, PropertyValue>> items) {
        return PropertyValue(PropertyValue::Dictionary(items));
    }
    // Reads the store directly instead of through textAppearances, because listing adds the
    // built-in themes and removes entries it cannot read. An absent value counts as an empty
    // dictionary.
    PropertyValue::Dictionary storedThemes() {
        return defaults().dictionaryValue(themesKey).value_or(PropertyValue::Dictionary{});
    }
};

// Pins the exact stored text of both presets, because a changed key or format could make themes
// already saved unreadable. Colours are written to four decimals: the dark background's bytes 31,
// 31, 36 divided by 255 give 0.1216 0.1216 0.1412.
TEST_F(CMTextAppearanceTest, PresetsHaveTheirDictionaryForms) {
    struct Case {
        CMTextAppearance appearance;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {CMTextAppearance::lightAppearance(),
         {{"TextAppearanceName", "Light"},
          {"FontName", "Menlo-Regular"},
          {"FontSize", "18.0"},
          {"BackgroundColor", "1.0000 1.0000 1.0000 1.0000"},
          {"SelectionColor", "0.0000 0.0000 1.0000 1.0000"},
          {"CursorColor", "0.0000 0.0000 0.0000 1.0000"},
          {"TextColor", "0.0000 0.0000 0.0000 1.0000"},
          {"KeywordColor", "0.0000 0.0000 1.0000 1.0000"},
          {"NumberColor", "0.2627 0.3804 0.0824 1.0000"},
          {"StringColor", "0.1216 0.2980 0.2588 1.0000"},
          {"CommentColor", "0.0000 0.5020 0.0000 1.0000"},
          {"CreationTime", "0.0"}}},
        {CMTextAppearance::darkAppearance(),
         {{"TextAppearanceName", "Dark"},
          {"FontName", "Menlo-Regular"},
          {"FontSize", "18.0"},
          {"BackgroundColor", "0.1216 0.1216 0.1412 1.0000"},
          {"SelectionColor", "0.3176 0.3569 0.4392 1.0000"},
          {"CursorColor", "1.0000 1.0000 1.0000 1.0000"},
          {"TextColor", "1.0000 1.0000 1.0000 1.0000"},
          {"KeywordColor", "0.5843 0.8980 0.3608 1.0000"},
          {"NumberColor", "0.5882 0.5176 0.9725 1.0000"},
          {"StringColor", "0.9020 0.8588 0.4549 1.0000"},
          {"CommentColor", "0.4235 0.4745 0.5294 1.0000"},
          {"CreationTime", "1.0"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.appearance.dictionaryRepresentation(), c.expected) << c.appearance.textAppearanceName;
        // The stored form reads back into the same theme (colours to four decimals).
        CMTextAppearance read;
        ASSERT_TRUE(read.initFromDictionary(c.expected));
        // The texts are compared, not the themes: 31 / 255 is written as 0.1216 and read back as
        // just that, so the colour no longer equals the preset's.
        EXPECT_EQ(read.dictionaryRepresentation(), c.expected);
    }
}

TEST_F(CMTextAppearanceTest, ColourTextIsWrittenWithAPointInEveryLocale) {
    // Must live until the end of the test, since its destructor restores the previous locale.
    testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Under this locale printf would write 0,5020, and strtod would stop at the point and read
    // 0.25 as 0. Either would make a store written under one locale wrong under another.
    EXPECT_EQ(CMColor::fromBytes(0, 128, 0).stringValue(), "0.0000 0.5020 0.0000 1.0000");
    EXPECT_EQ(CMColor::fromString("0.5 0.25 1 1"), (CMColor{0.5, 0.25, 1, 1}));
}

// A colour of nullopt means the text is refused as a whole, which happens to an absent text and to
// an empty one alike.
struct ColourTextCase {
    std::optional<std::string> text;
    std::optional<CMColor> colour;
};

class ColourTextParsing : public ::testing::TestWithParam<ColourTextCase> {};

TEST_P(ColourTextParsing, ReadsFourBlankSeparatedNumbers) {
    const auto& c = GetParam();
    EXPECT_EQ(CMColor::fromString(c.text), c.colour) << c.text.value_or("<absent>");
}

// The text is split at each single blank and the first four parts are used. Fewer than four parts
// refuse the text, while a part that is not wholly a finite number becomes 0. So "1  1 1 1" splits
// into 1, an empty part, 1, 1 and 1, which gives 1 0 1 1 with the fifth part dropped. Values are
// not clamped: -0.5 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    CMColor, ColourTextParsing,
    ::testing::Values(ColourTextCase{std::nullopt, std::nullopt}, ColourTextCase{"", std::nullopt},
                      ColourTextCase{"0 0 1", std::nullopt},                        // too few parts
                      ColourTextCase{"0 0 1 1 5", CMColor{0, 0, 1, 1}},             // fifth ignored
                      ColourTextCase{"x 0 0 1", CMColor{0, 0, 0, 1}},               // opaque black
                      ColourTextCase{"0.5 1x 1e0 0.25", CMColor{0.5, 0, 1, 0.25}},  // partly numeric
                      ColourTextCase{" 1 1 1", CMColor{0, 1, 1, 1}},                // leading blank: empty part
                      ColourTextCase{"1  1 1 1", CMColor{1, 0, 1, 1}},              // two blanks: empty part
                      ColourTextCase{"1,5 nan inf 1", CMColor{0, 0, 0, 1}},         // no comma, no non-finite
                      ColourTextCase{"+1 -0.5 0.1216 1.0000", CMColor{1, -0.5, 0.1216, 1}}));

// Each text must read back as exactly the same double. A whole number gets a fraction added, so 18
// becomes 18.0, but a text in exponent form such as 1e+20 is left without one.
TEST(CMColor, DecimalTextsAreShortestAndKeepAFraction) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{18, "18.0"},
                 {0, "0.0"},
                 {0.5, "0.5"},
                 {1, "1.0"},
                 {1700000000.25, "1700000000.25"},
                 {1699999999, "1699999999.0"},
                 {1e20, "1e+20"},
                 {-2.5, "-2.5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shortestDecimalText(c.value), c.text);
        EXPECT_EQ(parseDecimalNumber(c.text), c.value);
    }
}

TEST_F(CMTextAppearanceTest, NothingStoredListsTheBuiltInThemes) {
    const auto themes = Preferences::fontAndColor().textAppearances();
    // Stops the test on a wrong count, since at throws for a name that is not there.
    ASSERT_EQ(themes.size(), 2u);
    // Exact equality holds because the built-in themes are listed as they are, without the
    // rounding to four decimals that stored themes go through.
    EXPECT_EQ(themes.at("Light"), CMTextAppearance::lightAppearance());
    EXPECT_EQ(themes.at("Dark"), CMTextAppearance::darkAppearance());

    // No theme name has been chosen, so the style alone decides and dark leads to the theme named
    // Dark.
    PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::dark);
    const CMTextAppearance current = CMTextAppearance::currentAppearance();
    EXPECT_EQ(current.textAppearanceName, "Dark");
    EXPECT_EQ(current.backgroundColor, CMColor::fromBytes(31, 31, 36));
    EXPECT_EQ(current.keywordColor, CMColor::fromBytes(149, 229, 92));
    EXPECT_FALSE(defaults().object(themesKey));  // reading wrote nothing
}

// Only the name is required. Missing colours come from the preset of the style in force during the
// read, so the same dictionary gives a light or a dark theme, and the style must be set first.
TEST_F(CMTextAppearanceTest, ADictionaryWithOnlyANameTakesTheStyleOfTheMoment) {
    for (auto style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
        PreferencesFontAndColor::setCurrentInterfaceStyle(style);
        CMTextAppearance appearance;
        ASSERT_TRUE(appearance.initFromDictionary({{"TextAppearanceName", "Mine"}}));
        const CMTextAppearance preset = style == UserInterfaceStyle::dark ? CMTextAppearance::darkAppearance()
                                                                          : CMTextAppearance::lightAppearance();
        EXPECT_EQ(appearance.textAppearanceName, "Mine");
        EXPECT_EQ(appearance.textFont, CMTextAppearance::defaultTextFont());
        EXPECT_EQ(appearance.backgroundColor, preset.backgroundColor);
        EXPECT_EQ(appearance.commentColor, preset.commentColor);
        // The creation time does not follow the preset: it is 0 even under dark, whose preset
        // carries 1.
        EXPECT_EQ(appearance.creationTime, 0);
    }
    CMTextAppearance unchanged;
    const CMTextAppearance before = unchanged;
    // Without a name the read fails and must leave the theme as it was, although the font and size
    // given here are readable.
    EXPECT_FALSE(unchanged.initFromDictionary({{"FontName", "Courier"}, {"FontSize", "12.0"}}));
    EXPECT_EQ(unchanged, before);
}

TEST_F(CMTextAppearanceTest, FontSizeAndCreationTimeReadSafely) {
    // A size that is not a positive number becomes 14, while a positive one out of range goes to
    // the nearest limit: 0.5 to the minimum and 100000 to the maximum, but -3 to 14. With no size
    // at all the font name is ignored too and the whole default font is used. An unreadable or
    // missing time becomes 0.
    struct Case {
        std::map<std::string, std::string> dictionary;
        CMFont font;
        double creationTime;
    } cases[] = {
        {{{"FontName", "Courier"}, {"FontSize", "12.5"}, {"CreationTime", "1700000000.5"}},
         {"Courier", 12.5},
         1700000000.5},
        {{{"FontName", "Courier"}, {"FontSize", "big"}, {"CreationTime", "soon"}}, {"Courier", 14}, 0},
        {{{"FontName", "Courier"}, {"FontSize", "100000"}}, {"Courier", PreferencesFontAndColor::maximumFontSize}, 0},
        {{{"FontName", "Courier"}, {"FontSize", "0.5"}}, {"Courier", PreferencesFontAndColor::minimumFontSize}, 0},
        {{{"FontName", "Courier"}, {"FontSize", "-3"}}, {"Courier", 14}, 0},
        {{{"FontName", "Courier"}, {"FontSize", "nan"}}, {"Courier", 14}, 0},
        {{{"FontName", "Courier"}}, CMTextAppearance::defaultTextFont(), 0},  // size missing: default font
    };
    // The cases are not const because the loop adds the required name to each. The FontSize lookup
    // in the message also inserts an empty entry when the key is missing, so it has to come after
    // the theme has been read.
    for (auto& c : cases) {
        c.dictionary["TextAppearanceName"] = "T";
        CMTextAppearance appearance;
        ASSERT_TRUE(appearance.initFromDictionary(c.dictionary));
        EXPECT_EQ(appearance.textFont, c.font) << c.dictionary["FontSize"];
        EXPECT_EQ(appearance.creationTime, c.creationTime);
    }
}

TEST_F(CMTextAppearanceTest, SavingReplacesTheEntryAndTheListShowsIt) {
    CMTextAppearance mine = CMTextAppearance::lightAppearance();
    mine.textAppearanceName = "Mine";
    mine.creationTime = 1700000000;
    mine.saveToThemes();
    mine.keywordColor = CMColor::fromBytes(255, 0, 0);
    mine.textFont = {"Courier", 11};
    // Entries are keyed by theme name, so this second save overwrites the first and a single entry
    // remains, with the new colour and font.
    mine.saveToThemes();

    EXPECT_EQ(storedThemes().size(), 1u);
    EXPECT_EQ(cloud().object(themesKey), defaults().object(themesKey));  // mirrored
    const auto themes = Preferences::fontAndColor().textAppearances();
    // Light and Dark plus the saved theme. The built-in ones are added while listing; the store
    // itself holds one entry.
    ASSERT_EQ(themes.size(), 3u);
    // Bytes 0 and 255 become exactly 0 and 1, which survive four decimals, so this colour can be
    // compared directly.
    EXPECT_EQ(themes.at("Mine").keywordColor, CMColor::fromBytes(255, 0, 0));
    EXPECT_EQ(themes.at("Mine").textFont, (CMFont{"Courier", 11}));
    EXPECT_EQ(themes.at("Mine").creationTime, 1700000000);

    // A stored theme named like a built-in one takes its place.
    CMTextAppearance dark = CMTextAppearance::darkAppearance();
    // Black differs from the preset's 31, 31, 36, so the check below shows which of the two Dark
    // themes was listed.
    dark.backgroundColor = CMColor::fromBytes(0, 0, 0);
    dark.saveToThemes();
    EXPECT_EQ(Preferences::fontAndColor().textAppearances().at("Dark").backgroundColor, CMColor::fromBytes(0, 0, 0));
}

// Listing is not a pure read: it removes entries that cannot become a theme from the store and
// from the cloud copy. Here these are a numeric FontSize, a missing name and a value that is no
// dictionary.
TEST_F(CMTextAppearanceTest, AMalformedStoredThemeIsDroppedAlone) {
    const PropertyValue good = entry({{"TextAppearanceName", "Good"}, {"KeywordColor", "1 0 0 1"}});
    defaults().set(themesKey,
                   PropertyValue::Dictionary{
                       {"Good", good},
                       {"Numeric", entry({{"TextAppearanceName", "Numeric"}, {"FontSize", PropertyValue(18)}})},
                       {"Nameless", entry({{"FontName", "Courier"}})},
                       {"NotADictionary", PropertyValue("x")},
                   });
    const auto themes = Preferences::fontAndColor().textAppearances();
    // Light, Dark and Good.
    EXPECT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes.at("Good").keywordColor, (CMColor{1, 0, 0, 1}));
    // The surviving entry stays as it was stored, with just its name and one colour. Values filled
    // in while reading are not written back.
    EXPECT_EQ(storedThemes(), (PropertyValue::Dictionary{{"Good", good}}));
    EXPECT_EQ(cloud().object(themesKey), defaults().object(themesKey));
}

TEST_F(CMTextAppearanceTest, SavingLeavesOtherStoredEntriesAsTheyAre) {
    // An entry this build cannot read travels on untouched when another theme is saved.
    const PropertyValue foreign = entry({{"TextAppearanceName", "Foreign"}, {"FontSize", PropertyValue(18)}});
    defaults().set(themesKey, PropertyValue::Dictionary{{"Foreign", foreign}});
    CMTextAppearance mine;
    mine.textAppearanceName = "Mine";
    mine.saveToThemes();
    // Nothing may list the themes between storing the foreign entry and this check, because
    // listing would drop it for its numeric FontSize. Saving must carry it over unread.
    EXPECT_EQ(storedThemes().at("Foreign"), foreign);
    EXPECT_TRUE(storedThemes().contains("Mine"));

    // A stored value that is no dictionary at all lists only the built-in themes, and the next
    // save writes the saved theme alone.
    defaults().set(themesKey, PropertyValue(5));
    EXPECT_EQ(Preferences::fontAndColor().textAppearances().size(), 2u);
    mine.saveToThemes();
    EXPECT_EQ(storedThemes().size(), 1u);
    EXPECT_TRUE(storedThemes().contains("Mine"));
}

TEST_F(CMTextAppearanceTest, AStaleChosenNameIsResetForTheCurrentStyleOnly) {
    struct Case {
        UserInterfaceStyle style;
        const char* staleKey;
        const char* otherKey;
        const char* builtIn;
    } cases[] = {
        {UserInterfaceStyle::light, "PreferencesFontAndColorLightModeThemeName",
         "PreferencesFontAndColorDarkModeThemeName", "Light"},
        {UserInterfaceStyle::dark, "PreferencesFontAndColorDarkModeThemeName",
         "PreferencesFontAndColorLightModeThemeName", "Dark"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty store, so the names written for light are gone when dark
        // is tested.
        ASSERT_TRUE(defaults().removeAll());
        PreferencesFontAndColor::setCurrentInterfaceStyle(c.style);
        defaults().set(c.staleKey, "Deleted Elsewhere");
        // Both names are stale, but only the one for the style in force may be reset; this one has
        // to survive the update.
        defaults().set(c.otherKey, "Also Gone");
        CMTextAppearance appearance;
        // A name that differs from the expected one, so the checks below can tell that update
        // replaced it.
        appearance.textAppearanceName = "Before";
        appearance.update();
        EXPECT_EQ(defaults().stringValue(c.staleKey), c.builtIn);
        EXPECT_EQ(defaults().stringValue(c.otherKey), "Also Gone");
        EXPECT_EQ(appearance.textAppearanceName, c.builtIn);
        EXPECT_EQ(appearance.backgroundColor,
                  Preferences::fontAndColor().textAppearances().at(c.builtIn).backgroundColor);
    }
}

TEST_F(CMTextAppearanceTest, UpdateCopiesTheChosenStoredTheme) {
    CMTextAppearance mine = CMTextAppearance::darkAppearance();
    mine.textAppearanceName = "Mine";
    mine.stringColor = CMColor::fromBytes(1, 2, 3);
    mine.saveToThemes();
    // This test sets no style, and the light mode name is the one that decides.
    Preferences::fontAndColor().setLightModeThemeName("Mine");
    const CMTextAppearance current = CMTextAppearance::currentAppearance();
    EXPECT_EQ(current.textAppearanceName, "Mine");
    // Compared as text because 1 / 255 is stored as 0.0039, which reads back as a slightly
    // different number.
    EXPECT_EQ(current.stringColor.stringValue(), CMColor::fromBytes(1, 2, 3).stringValue());
    // A chosen name that exists in the store is left alone, unlike a stale one.
    EXPECT_EQ(defaults().stringValue("PreferencesFontAndColorLightModeThemeName"), "Mine");
}

TEST_F(CMTextAppearanceTest, NotificationsCarryTheThemeAndTheNames) {
    // The observers write to these locals by reference, so both must outlive the registrations
    // made below.
    std::optional<CMTextAppearance> updated;
    std::optional<std::pair<std::string, std::string>> names;
    auto& center = NotificationCenter::defaultCenter();
    auto t1 = center.addObserver(CMTextAppearance::CMTextAppearanceDidUpdateNotification,
                                 [&](const Notification& n) { updated = CMTextAppearance::updatedAppearance(n); });
    auto t2 = center.addObserver(CMTextAppearance::CMTextAppearanceNameDidChangeNotification,
                                 [&](const Notification& n) { names = CMTextAppearance::changedNames(n); });
    CMTextAppearance mine;
    mine.textAppearanceName = "Mine";
    CMTextAppearance::postDidUpdate(mine);
    CMTextAppearance::postNameDidChange("Mine", "Yours");
    // Delivery happens within the post call, so no waiting is needed. An empty optional never
    // equals a value, so this also fails when no notification arrived.
    EXPECT_EQ(updated, mine);
    EXPECT_EQ(names, (std::pair<std::string, std::string>{"Mine", "Yours"}));
    // A notification of that name from elsewhere, without the theme, yields nothing.
    center.post(CMTextAppearance::CMTextAppearanceDidUpdateNotification);
    // A theme was held here until now, so finding none shows that the observer ran and was given
    // nothing, not that it was never called.
    EXPECT_FALSE(updated);
}

}  // namespace
}  // namespace cobblemere
