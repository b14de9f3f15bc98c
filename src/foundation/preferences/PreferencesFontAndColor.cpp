#include "foundation/preferences/PreferencesFontAndColor.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace cobblemere {

namespace {

std::atomic<UserInterfaceStyle> gInterfaceStyle{UserInterfaceStyle::unspecified};

bool isNotEmpty(const std::string& text) { return !text.empty(); }

}  // namespace

double PreferencesFontAndColor::boundedFontSize(double size, double fallback) {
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
    return currentInterfaceStyle() == UserInterfaceStyle::dark ? darkModeThemeName() : lightModeThemeName();
}

void PreferencesFontAndColor::setThemeName(const std::string& name) const {
    if (currentInterfaceStyle() == UserInterfaceStyle::dark)
        setDarkModeThemeName(name);
    else
        setLightModeThemeName(name);
}

}  // namespace cobblemere
