#pragma once

#include <cstdint>
#include <string>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// The light or dark look of the interface, as the UI layer reports it.
enum class UserInterfaceStyle : std::int64_t { unspecified = 0, light = 1, dark = 2 };

class PreferencesFontAndColor {
public:
    // Font sizes a stored theme may ask for; see boundedFontSize.
    static constexpr double minimumFontSize = 4;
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

private:
    UserDefaultsBacked<std::string> lightModeThemeName_;
    UserDefaultsBacked<std::string> darkModeThemeName_;
    UserDefaultsBacked<ThemeDictionaries> fontAndColorThemes_;
};

}  // namespace cobblemere
