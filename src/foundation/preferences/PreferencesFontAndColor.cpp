/*
 * Resolves editor themes by combining the built-in ones with those in the store, and picks the
 * chosen name by the current interface style. Reading all themes can also write: undecodable
 * entries are dropped and a chosen name without a theme is reset. Adding and removing work on the
 * raw stored dictionary, so a change to one theme leaves the others alone.
 */
#include "foundation/preferences/PreferencesFontAndColor.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/UserDefaults.h"

namespace cobblemere {

namespace {

// Atomic so that the style can be set on one thread while themes are read on another.
std::atomic<UserInterfaceStyle> gInterfaceStyle{UserInterfaceStyle::unspecified};

bool isNotEmpty(const std::string& text) { return !text.empty(); }

// One stored theme as texts; nothing when the entry is not a dictionary of texts.
std::optional<std::map<std::string, std::string>> themeEntry(const PropertyValue& value) {
    auto dictionary = value.dictionaryValue();
    if (!dictionary) return std::nullopt;
    std::map<std::string, std::string> entry;
    for (const auto& [key, item] : *dictionary) {
        auto text = item.stringValue();
        // One item that is not text rejects the whole entry, so a theme is never read in part.
        if (!text) return std::nullopt;
        entry.emplace(key, std::move(*text));
    }
    return entry;
}

}  // namespace

double PreferencesFontAndColor::boundedFontSize(double size, double fallback) {
    // Tested before the clamp, which would let NaN through and turn 0 into 1. With the default
    // fallback, 0 gives 14, 0.5 gives 1 and 500 gives 288.
    if (!std::isfinite(size) || size <= 0) return fallback;
    return std::clamp(size, minimumFontSize, maximumFontSize);
}

void PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle style) { gInterfaceStyle = style; }

UserInterfaceStyle PreferencesFontAndColor::currentInterfaceStyle() { return gInterfaceStyle; }

PreferencesFontAndColor::PreferencesFontAndColor()
    : lightModeThemeName_{"PreferencesFontAndColorLightModeThemeName", "Light", isNotEmpty, false},
      darkModeThemeName_{"PreferencesFontAndColorDarkModeThemeName", "Dark", isNotEmpty, false},
      fontAndColorThemes_{"PreferencesFontAndColorThemes", {}, {}, false} {}

std::string PreferencesFontAndColor::themeName() const {
    // An unspecified style counts as light, here and in setThemeName, so both use the same stored
    // name.
    return currentInterfaceStyle() == UserInterfaceStyle::dark ? darkModeThemeName() : lightModeThemeName();
}

void PreferencesFontAndColor::setThemeName(const std::string& name) const {
    if (currentInterfaceStyle() == UserInterfaceStyle::dark)
        setDarkModeThemeName(name);
    else
        setLightModeThemeName(name);
}

std::map<std::string, CMTextAppearance> PreferencesFontAndColor::textAppearances() const {
    std::map<std::string, CMTextAppearance> themes{
        {CMTextAppearance::defaultLightTextAppearanceName, CMTextAppearance::lightAppearance()},
        {CMTextAppearance::defaultDarkTextAppearanceName, CMTextAppearance::darkAppearance()},
    };
    // Bad names are gathered during the loop and removed together afterwards, which costs one
    // write at most.
    std::vector<std::string> undecodable;
    // Reads the raw dictionary, not the typed holder, so that each entry can be judged on its own.
    if (auto stored = UserDefaults::standard().dictionaryValue(fontAndColorThemes_.key)) {
        for (const auto& [name, value] : *stored) {
            // Starts as the built-in theme of the current style, so colours missing from the entry
            // come from that style.
            CMTextAppearance appearance;
            auto entry = themeEntry(value);
            if (entry && appearance.initFromDictionary(*entry))
                themes.insert_or_assign(name, std::move(appearance));
            else
                undecodable.push_back(name);
        }
    }
    if (!undecodable.empty()) removeStoredThemes(undecodable);
    // Runs after the stored themes are merged, so a user theme's name counts as known. The default
    // names are in the map from the start.
    if (!themes.contains(themeName())) setThemeName("");
    return themes;
}

void PreferencesFontAndColor::setStoredTheme(const std::string& name,
                                             const std::map<std::string, std::string>& dictionary) const {
    // Work on the stored value itself, so entries this build cannot read travel on unchanged.
    PropertyValue::Dictionary stored =
        UserDefaults::standard().dictionaryValue(fontAndColorThemes_.key).value_or(PropertyValue::Dictionary{});
    PropertyValue::Dictionary entry;
    for (const auto& [key, text] : dictionary) entry.emplace(key, PropertyValue(text));
    // Replaces the whole entry of that name; keys of an older form are not merged in.
    stored.insert_or_assign(name, PropertyValue(std::move(entry)));
    storePreferenceValue(PropertyValue(std::move(stored)), fontAndColorThemes_.key, fontAndColorThemes_.isLocalOnly);
}

void PreferencesFontAndColor::removeStoredThemes(const std::vector<std::string>& names) const {
    auto stored = UserDefaults::standard().dictionaryValue(fontAndColorThemes_.key);
    if (!stored) return;
    bool changed = false;
    // Erasing an absent or repeated name gives 0, and |= keeps an earlier true while still erasing
    // the remaining names.
    for (const std::string& name : names) changed |= stored->erase(name) > 0;
    if (changed)
        storePreferenceValue(PropertyValue(std::move(*stored)), fontAndColorThemes_.key,
                             fontAndColorThemes_.isLocalOnly);
}

}  // namespace cobblemere
