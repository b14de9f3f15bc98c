/*
 * Exercises typed preference holders over two stores, a local one and a cloud mirror, both
 * supplied by the fixture. A holder reads the local store and falls back to its default when the
 * value is missing, of the wrong kind or rejected by its condition; a write goes to both stores
 * unless the holder is local only. In the other direction, UbiquitousKeyValueStoreHandler answers
 * the cloud store's change notification by copying preferences into the local store, so its tests
 * create a handler before they post or synchronize.
 */
#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <vector>

#include "PreferenceStoreFixture.h"
#include "foundation/preferences/CSVDelimiter.h"
#include "foundation/preferences/ExportPreferences.h"
#include "foundation/preferences/PreferencesDataEditor.h"
#include "foundation/preferences/ReviewPromptPreferences.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/preferences/UserDefaultsBacked.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreNotices.h"

using namespace cobblemere;

using UserDefaultsBackedTest = PreferenceStoreTest;

TEST_F(UserDefaultsBackedTest, ReadsFallBackToTheDefault) {
    // The arguments are the key, the default, the condition a value must meet and a flag. With the
    // flag false, writes go to the cloud store as well, which the next test checks.
    const UserDefaultsBacked<std::int64_t> positive{"width", 4, [](const std::int64_t& v) { return v > 0; }, false};
    struct Case {
        std::optional<PropertyValue> stored;
        std::int64_t expected;
    } cases[] = {
        {std::nullopt, 4},         // nothing stored
        {PropertyValue("8"), 4},   // wrong kind
        {PropertyValue(8.0), 4},   // a double is not an integer
        {PropertyValue(true), 4},  // nor is a bool
        {PropertyValue(0), 4},     // rejected by the condition
        {PropertyValue(-3), 4},   {PropertyValue(9), 9},
    };
    for (const auto& c : cases) {
        defaults().set("width", c.stored);
        EXPECT_EQ(positive.wrappedValue(), c.expected);
    }
    // The default is true so that a conversion of the text "false" to a bool would show: the text
    // is of the wrong kind, and the default is read instead.
    const UserDefaultsBacked<bool> flag{"flag", true, {}, false};
    defaults().set("flag", "false");
    EXPECT_TRUE(flag.wrappedValue());
}

TEST_F(UserDefaultsBackedTest, RejectedWritesStoreTheDefaultInBothStores) {
    const UserDefaultsBacked<std::int64_t> positive{"width", 4, [](const std::int64_t& v) { return v > 0; }, false};
    // Zero fails v > 0, so the default 4 is written in its place to both stores; the write is not
    // simply dropped.
    positive.setWrappedValue(0);
    EXPECT_EQ(defaults().integerValue("width"), 4);
    EXPECT_EQ(cloud().object("width")->integerValue(), 4);
    positive.setWrappedValue(2);
    EXPECT_EQ(defaults().integerValue("width"), 2);

    const UserDefaultsBacked<std::string> named{"theme", "Light", [](const std::string& s) { return !s.empty(); },
                                                false};
    named.setWrappedValue("");
    EXPECT_EQ(defaults().stringValue("theme"), "Light");
}

TEST_F(UserDefaultsBackedTest, EnumerationsAreStoredByRawValue) {
    // Comma is the default here, so a fallback reads as comma: that is how the raw values 3 and -1
    // and the text "0" come out.
    const UserDefaultsBackedForEnum<CSVDelimiter> delimiter{"delimiter", CSVDelimiter::comma, false};
    struct Case {
        PropertyValue stored;
        CSVDelimiter expected;
    } cases[] = {
        {PropertyValue(0), CSVDelimiter::tab},    {PropertyValue(2), CSVDelimiter::semicolon},
        {PropertyValue(3), CSVDelimiter::comma},                                              // names no case
        {PropertyValue(-1), CSVDelimiter::comma}, {PropertyValue("0"), CSVDelimiter::comma},  // raw type is integer
    };
    for (const auto& c : cases) {
        defaults().set("delimiter", c.stored);
        EXPECT_EQ(delimiter.wrappedValue(), c.expected);
    }
    delimiter.setWrappedValue(CSVDelimiter::semicolon);
    EXPECT_EQ(defaults().integerValue("delimiter"), 2);
    EXPECT_EQ(cloud().object("delimiter")->integerValue(), 2);

    // The kind a stored value must have follows the enumeration's raw type. This one has texts, so
    // limit1000 is stored as "Limit1000" and no number is accepted for it.
    const UserDefaultsBackedForEnum<PreferencesLimitRowsStyle> limit{"limit", PreferencesLimitRowsStyle::noLimit,
                                                                     false};
    defaults().set("limit", 0);  // an integer where the raw type is text
    EXPECT_EQ(limit.wrappedValue(), PreferencesLimitRowsStyle::noLimit);
    limit.setWrappedValue(PreferencesLimitRowsStyle::limit1000);
    EXPECT_EQ(defaults().stringValue("limit"), "Limit1000");
}

TEST_F(UserDefaultsBackedTest, ThemeDictionariesMustHoldOnlyTexts) {
    const UserDefaultsBacked<ThemeDictionaries> themes{"themes", {}, {}, false};
    const ThemeDictionaries value{{"Mine", {{"FontName", "Menlo-Regular"}, {"FontSize", "18.0"}}}};
    themes.setWrappedValue(value);
    EXPECT_EQ(themes.wrappedValue(), value);
    // The font size is the integer 18 here, not a text like "18.0" above. The theme is not
    // returned even without that entry: the holder reads as empty, its default.
    defaults().set("themes", PropertyValue::Dictionary{
                                 {"Mine", PropertyValue(PropertyValue::Dictionary{{"FontSize", PropertyValue(18)}})}});
    EXPECT_TRUE(themes.wrappedValue().empty());
}

TEST_F(UserDefaultsBackedTest, LocalOnlyValuesNeverReachTheCloud) {
    ReviewPromptPreferences::processCompletedCount.setWrappedValue(3);
    ReviewPromptPreferences::lastVersionPromptedForReview.setWrappedValue("1.2");
    // This holder does reach the cloud. Written beside the two local-only ones, it shows that
    // their keys are absent because they were held back, not because nothing was written at all.
    ExportPreferences::csvIncludeHeader.setWrappedValue(false);
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 3);
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "1.2");
    EXPECT_FALSE(cloud().object("ProcessCompletedCount"));
    EXPECT_FALSE(cloud().object("LastVersionPromptedForReview"));
    EXPECT_EQ(cloud().object("PreferenceCSVIncludeHeader")->boolValue(), false);
    // Nor does the file that other machines read.
    std::ifstream in(cloud().path());
    // The file is read with no explicit synchronize call before it, so the header preference must
    // already have been saved by now.
    const auto onDisk = nlohmann::ordered_json::parse(in);
    EXPECT_FALSE(onDisk.contains("ProcessCompletedCount"));
    EXPECT_TRUE(onDisk.contains("PreferenceCSVIncludeHeader"));
}

// The holders are static and keep their keys from test to test. The test above stores 3, "1.2" and
// false under three of them, so the defaults expected here depend on each test starting with empty
// stores.
TEST_F(UserDefaultsBackedTest, ExportOptionDefaults) {
    EXPECT_TRUE(ExportPreferences::csvIncludeHeader.wrappedValue());
    EXPECT_EQ(ExportPreferences::csvDelimiter.wrappedValue(), CSVDelimiter::comma);
    EXPECT_FALSE(ExportPreferences::insertStatementIncludeCreateTable.wrappedValue());
    EXPECT_TRUE(ExportPreferences::insertStatementIncludeTransaction.wrappedValue());
    EXPECT_TRUE(ExportPreferences::updateStatementIncludeTransaction.wrappedValue());
    EXPECT_FALSE(ExportPreferences::dumpDatabasePreserveRowids.wrappedValue());
    EXPECT_FALSE(ExportPreferences::dumpDatabaseDataOnly.wrappedValue());
    EXPECT_TRUE(ExportPreferences::dumpDatabaseIncludeSystemTables.wrappedValue());
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 0);
    EXPECT_EQ(ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue(), "");
}

// Adds a way to post the cloud store's external-change notification by hand, so that a test can
// choose the reason and the keys, malformed ones included, without touching the file.
class KeyValueStoreHandlerTest : public PreferenceStoreTest {
protected:
    void post(std::map<std::string, std::any> userInfo) {
        NotificationCenter::defaultCenter().post(UbiquitousKeyValueStore::didChangeExternallyNotification, &cloud(),
                                                 std::move(userInfo));
    }
};

TEST_F(KeyValueStoreHandlerTest, CopiesServerChangesAndInitialSyncOnly) {
    UbiquitousKeyValueStoreHandler handler(cloud(), defaults());
    // The cloud value stays 5 throughout, so whether it turns up in the local store depends only
    // on the userInfo of each post.
    cloud().set("PreferencesTabWidthKey", 5);
    const std::vector<std::string> keys{"PreferencesTabWidthKey"};
    // Reasons 0 and 1 copy, 2 and 3 do not. A std::any gives back only the exact type it holds, so
    // the reason has to be accepted both as std::int64_t and as int. A reason held as text, a
    // missing reason, or keys that are not a list copy nothing.
    struct Case {
        std::map<std::string, std::any> userInfo;
        bool copied;
    } cases[] = {
        {{{UbiquitousKeyValueStore::changeReasonKey, std::int64_t{0}}, {UbiquitousKeyValueStore::changedKeysKey, keys}},
         true},
        {{{UbiquitousKeyValueStore::changeReasonKey, 1}, {UbiquitousKeyValueStore::changedKeysKey, keys}}, true},
        {{{UbiquitousKeyValueStore::changeReasonKey, std::int64_t{2}}, {UbiquitousKeyValueStore::changedKeysKey, keys}},
         false},
        {{{UbiquitousKeyValueStore::changeReasonKey, std::int64_t{3}}, {UbiquitousKeyValueStore::changedKeysKey, keys}},
         false},
        {{{UbiquitousKeyValueStore::changeReasonKey, std::string("0")},
          {UbiquitousKeyValueStore::changedKeysKey, keys}},
         false},
        {{{UbiquitousKeyValueStore::changedKeysKey, keys}}, false},
        {{{UbiquitousKeyValueStore::changeReasonKey, std::int64_t{0}},
          {UbiquitousKeyValueStore::changedKeysKey, std::string("k")}},
         false},
        {{}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Without this, the value copied in the first case would still be there in the later ones
        // and make them look copied too.
        defaults().remove("PreferencesTabWidthKey");
        post(cases[i].userInfo);
        EXPECT_EQ(defaults().integerValue("PreferencesTabWidthKey").has_value(), cases[i].copied) << "case " << i;
    }
}

TEST_F(KeyValueStoreHandlerTest, RemoteChangesReachTheHoldersAndRemovalsDisappear) {
    UbiquitousKeyValueStoreHandler handler(cloud(), defaults());
    const PreferencesDataEditor dataEditor;
    // noLimit differs from the holder's default, limit1000, so reading limit1000 further down
    // proves that the stored value went away.
    dataEditor.setLimitRowsStyle(PreferencesLimitRowsStyle::noLimit);
    defaults().set("unrelated", "kept");

    // Another machine rewrites the cloud file: the limit is gone, a new key arrives.
    const auto incoming = cloud().path().string() + ".incoming";
    // The stream is a temporary, closed at the end of this statement, so the rename below puts a
    // completely written file in place of the old one.
    std::ofstream(incoming) << R"({"SomethingNew": 7})";
    std::filesystem::rename(incoming, cloud().path());
    // The checks below do not wait, so the handler must have finished copying by the time this
    // returns.
    ASSERT_TRUE(cloud().synchronize());

    // A mirrored key that the new cloud file lacks is removed locally too, and its holder goes
    // back to the default instead of keeping the last value.
    EXPECT_FALSE(defaults().object("PreferencesLimitRowsStyle"));
    EXPECT_EQ(dataEditor.limitRowsStyle(), PreferencesLimitRowsStyle::limit1000);
    EXPECT_FALSE(defaults().object("SomethingNew"));  // only the mirrored preferences are copied
    EXPECT_EQ(defaults().stringValue("unrelated"), "kept");
    // The copy went one way: the cloud file holds only what the other machine wrote.
    EXPECT_EQ(cloud().dictionaryRepresentation().size(), 1u);
}

// A mirror written by hand or by another machine: only the preferences it may carry, with values
// of their holders' kinds, reach the local store; bookmarks, recents and themes stay as they were.
TEST_F(KeyValueStoreHandlerTest, MirrorTakesOnlyPreferencesOfTheirDeclaredKinds) {
    const PropertyValue bookmarks(PropertyValue::Array{PropertyValue(PropertyValue::Bytes{'{', '}'})});
    const PropertyValue theme(
        PropertyValue::Dictionary{{"Mine", PropertyValue(PropertyValue::Dictionary{{"font", PropertyValue("Mono")}})}});
    // The expected value is either the mirror's, which was taken, or the one set locally in the
    // loop, which stayed. The second rows for RecentDocuments and for the themes also carry
    // "Other": a repeated message is not reported again in the same run, yet each refused row
    // expects one notice, so its message has to differ from the earlier ones. A new refused row
    // needs a distinct message too.
    struct Case {
        const char* mirror;  // the file another machine wrote
        const char* key;
        std::optional<PropertyValue> expected;  // the local value afterwards
    } cases[] = {
        {R"({"PreferencesIndentWidth": 2})", "PreferencesIndentWidth", PropertyValue(2)},
        {R"({"RecentDocuments": []})", "RecentDocuments", bookmarks},
        {R"({"ExternalFiles": [{"$data": "e30="}, {"$data": "e30="}]})", "ExternalFiles", bookmarks},
        {R"({"RecentDocuments": {"a": 1}, "Other": 1})", "RecentDocuments", bookmarks},
        {R"({"PreferencesFontAndColorThemes": ["x"]})", "PreferencesFontAndColorThemes", theme},
        {R"({"PreferencesFontAndColorThemes": {"Mine": {"font": 3}}, "Other": 2})", "PreferencesFontAndColorThemes",
         theme},
        {R"({"PreferencesIndentWidth": "wide"})", "PreferencesIndentWidth", PropertyValue(4)},
        {R"({"PreferencesFontAndColorLightModeThemeName": 5})", "PreferencesFontAndColorLightModeThemeName",
         PropertyValue("Light")},
        {R"({"PreferencesEnableRegexpOperator": 1})", "PreferencesEnableRegexpOperator", PropertyValue(false)},
        {R"({"PreferencesLimitRowsStyle": "NoLimit"})", "PreferencesLimitRowsStyle", PropertyValue("NoLimit")},
    };
    for (const auto& c : cases) {
        // Each case gets empty stores and a handler of its own, so neither the previous mirror nor
        // its copied values can decide the result.
        ASSERT_TRUE(cloud().removeAll());
        ASSERT_TRUE(defaults().removeAll());
        UbiquitousKeyValueStoreHandler handler(cloud(), defaults());
        // These go straight into the local store, not through a holder, so the cloud store never
        // receives them and a refused mirror value has something different to be compared with.
        defaults().set("RecentDocuments", bookmarks);
        defaults().set("ExternalFiles", bookmarks);
        defaults().set("PreferencesFontAndColorThemes", theme);
        defaults().set("PreferencesIndentWidth", 4);
        defaults().set("PreferencesFontAndColorLightModeThemeName", "Light");
        defaults().set("PreferencesEnableRegexpOperator", false);
        // Drops the notices that the setup may have left, so that the count below belongs to this
        // synchronize alone.
        StoreNotices::takePending();
        const auto incoming = cloud().path().string() + ".incoming";
        std::ofstream(incoming) << c.mirror;
        std::filesystem::rename(incoming, cloud().path());
        ASSERT_TRUE(cloud().synchronize()) << c.mirror;
        EXPECT_EQ(defaults().object(c.key), c.expected) << c.mirror;
        // What was left out is said (once per distinct message in a run).
        const bool taken = c.expected == cloud().object(c.key);
        EXPECT_EQ(StoreNotices::takePending().size(), taken ? 0u : 1u) << c.mirror;
        // The file has not changed since, so synchronizing again must not report the same refusal
        // a second time.
        ASSERT_TRUE(cloud().synchronize());
        EXPECT_TRUE(StoreNotices::takePending().empty());
    }
}
