#include "foundation/preferences/MirroredPreferences.h"

#include <map>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

namespace {

enum class Kind { boolean, integer, text, themes };

const std::map<std::string, Kind>& mirroredKeys() {
    static const auto* keys = new std::map<std::string, Kind>{
        {"PreferencesEnableRegexpOperator", Kind::boolean},
        {"PreferencesForeignKeyConstraintsState", Kind::text},
        {"PreferencesShowTableRecordCountsWhenOpenDatabase", Kind::boolean},
        {"PreferencesLimitRowsStyle", Kind::text},
        {"PreferencesTabWidthKey", Kind::integer},
        {"PreferencesTabKeyBehaviorKey", Kind::integer},
        {"PreferencesIndentWhenTypingReturnKey", Kind::boolean},
        {"PreferencesFormatQueryKeywordStyle", Kind::integer},
        {"PreferencesSemicolonInASeparateLine", Kind::boolean},
        {"PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle", Kind::integer},
        {"PreferencesIndentWidth", Kind::integer},
        {"PreferencesPreferIndentStyle", Kind::integer},
        {"PreferencesFontAndColorLightModeThemeName", Kind::text},
        {"PreferencesFontAndColorDarkModeThemeName", Kind::text},
        {"PreferencesFontAndColorThemes", Kind::themes},
        {"PreferenceCSVIncludeHeader", Kind::boolean},
        {"PreferenceCSVDelimiter", Kind::integer},
        {"PreferenceInsertStatementIncludeCreateTable", Kind::boolean},
        {"PreferenceInsertStatementIncludeTransaction", Kind::boolean},
        {"PreferenceUpdateStatementIncludeTransaction", Kind::boolean},
        {"PreferenceDumpDatabasePreserveRowids", Kind::boolean},
        {"PreferenceDumpDatabaseDataOnly", Kind::boolean},
        {"PreferenceDumpDatabaseIncludeSystemTables", Kind::boolean},
    };
    return *keys;
}

}  // namespace

bool MirroredPreferences::isMirroredKey(const std::string& key) { return mirroredKeys().contains(key); }

bool MirroredPreferences::acceptsValue(const std::string& key, const PropertyValue& value) {
    auto it = mirroredKeys().find(key);
    if (it == mirroredKeys().end()) return false;
    switch (it->second) {
    case Kind::boolean:
        return value.boolValue().has_value();
    case Kind::integer:
        return value.integerValue().has_value();
    case Kind::text:
        return value.stringValue().has_value();
    case Kind::themes:
        return PreferenceValueTraits<ThemeDictionaries>::fromProperty(value).has_value();
    }
    return false;
}

}  // namespace cobblemere
