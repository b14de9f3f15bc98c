#include "foundation/preferences/MirroredPreferences.h"

#include <map>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

namespace {

enum class ValueKind { boolean, integer, text, themes };

const std::map<std::string, ValueKind>& mirroredKeys() {
    static const auto* keys = new std::map<std::string, ValueKind>{
        {"PreferencesEnableRegexpOperator", ValueKind::boolean},
        {"PreferencesForeignKeyConstraintsState", ValueKind::text},
        {"PreferencesShowTableRecordCountsWhenOpenDatabase", ValueKind::boolean},
        {"PreferencesLimitRowsStyle", ValueKind::text},
        {"PreferencesTabWidthKey", ValueKind::integer},
        {"PreferencesTabKeyBehaviorKey", ValueKind::integer},
        {"PreferencesIndentWhenTypingReturnKey", ValueKind::boolean},
        {"PreferencesFormatQueryKeywordStyle", ValueKind::integer},
        {"PreferencesSemicolonInASeparateLine", ValueKind::boolean},
        {"PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle", ValueKind::integer},
        {"PreferencesIndentWidth", ValueKind::integer},
        {"PreferencesPreferIndentStyle", ValueKind::integer},
        {"PreferencesFontAndColorLightModeThemeName", ValueKind::text},
        {"PreferencesFontAndColorDarkModeThemeName", ValueKind::text},
        {"PreferencesFontAndColorThemes", ValueKind::themes},
        {"PreferenceCSVIncludeHeader", ValueKind::boolean},
        {"PreferenceCSVDelimiter", ValueKind::integer},
        {"PreferenceInsertStatementIncludeCreateTable", ValueKind::boolean},
        {"PreferenceInsertStatementIncludeTransaction", ValueKind::boolean},
        {"PreferenceUpdateStatementIncludeTransaction", ValueKind::boolean},
        {"PreferenceDumpDatabasePreserveRowids", ValueKind::boolean},
        {"PreferenceDumpDatabaseDataOnly", ValueKind::boolean},
        {"PreferenceDumpDatabaseIncludeSystemTables", ValueKind::boolean},
    };
    return *keys;
}

}  // namespace

bool MirroredPreferences::isMirroredKey(const std::string& key) { return mirroredKeys().contains(key); }

bool MirroredPreferences::acceptsValue(const std::string& key, const PropertyValue& value) {
    auto it = mirroredKeys().find(key);
    if (it == mirroredKeys().end()) return false;
    switch (it->second) {
    case ValueKind::boolean:
        return value.boolValue().has_value();
    case ValueKind::integer:
        return value.integerValue().has_value();
    case ValueKind::text:
        return value.stringValue().has_value();
    case ValueKind::themes:
        return PreferenceValueTraits<ThemeDictionaries>::fromProperty(value).has_value();
    }
    return false;
}

}  // namespace cobblemere
