#pragma once

#include <string_view>

class QWidget;

namespace cobblemere {

// Whether the desktop asks for less motion: the widget's style has animations switched off (its
// animation duration hint is 0, as the desktop's style sets it when the user turns animations
// off), or the GNOME setting "enable-animations" is false in a desktop session.
bool desktopPrefersReducedMotion(const QWidget* widget = nullptr);

// The answer of `gsettings get org.gnome.desktop.interface enable-animations`: true for "false".
bool gnomeAnimationsSettingDisablesMotion(std::string_view output);

}  // namespace cobblemere
