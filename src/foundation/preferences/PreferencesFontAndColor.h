#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/preferences/CMTextAppearance.h"

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// The light or dark look of the interface, as the UI layer reports it.
enum class UserInterfaceStyle : std::int64_t { unspecified = 0, light = 1, dark = 2 };

class PreferencesFontAndColor {
public:
    // Font sizes a stored theme may ask for; see boundedFontSize.
    static constexpr double minimumFontSize = 1;
    static constexpr double maximumFontSize = 288;

    // A stored font size made safe to use: a non-finite or non-positive size gives the
    // fallback, any other is held between minimumFontSize and maximumFontSize.
    static double boundedFontSize(double size, double fallback = 14);

    // The UI layer tells which style is showing; themeName follows it.
    static void setCurrentInterfaceStyle(UserInterfaceStyle style);
    static UserInterfaceStyle currentInterfaceStyle();

    PreferencesFontAndColor();

    std::string lightModeThemeName() const { return lightModeThemeName_.wrappedValue(); }
    void setLightModeThemeName(const std::string& value) const { lightModeThemeName_.setWrappedValue(value); }

    std::string darkModeThemeName() const { return darkModeThemeName_.wrappedValue(); }
    void setDarkModeThemeName(const std::string& value) const { darkModeThemeName_.setWrappedValue(value); }

    ThemeDictionaries fontAndColorThemes() const { return fontAndColorThemes_.wrappedValue(); }
    void setFontAndColorThemes(const ThemeDictionaries& value) const { fontAndColorThemes_.setWrappedValue(value); }

    // The theme name for the current style: the dark-mode name while dark, else the light one.
    std::string themeName() const;
    // Stores the name for the current style (an empty name stores that style's default).
    void setThemeName(const std::string& name) const;

    // Every editor theme by name: the built-in "Light" and "Dark", replaced or joined by the
    // stored themes. Stored entries are read one by one: an entry that is no dictionary of
    // texts, or has no theme name, is removed from the stored themes on its own, the others
    // stay. A chosen name for the current style that names no theme is reset to the default.
    std::map<std::string, CMTextAppearance> textAppearances() const;

    // Stores one theme's text form under the name, changing no other stored entry (a stored
    // value that is no dictionary at all is replaced by one holding this theme alone).
    void setStoredTheme(const std::string& name, const std::map<std::string, std::string>& dictionary) const;
    // Removes the named stored themes, changing no other entry; nothing is written when none
    // of them is stored.
    void removeStoredThemes(const std::vector<std::string>& names) const;

private:
    UserDefaultsBacked<std::string> lightModeThemeName_;
    UserDefaultsBacked<std::string> darkModeThemeName_;
    UserDefaultsBacked<ThemeDictionaries> fontAndColorThemes_;
};

}  // namespace cobblemere
