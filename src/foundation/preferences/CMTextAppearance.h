#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "foundation/CMColor.h"

namespace cobblemere {

struct Notification;

// An editor font by name and point size; the UI finds the matching font (or a fallback).
struct CMFont {
    std::string name;
    double pointSize = 18;
    friend bool operator==(const CMFont&, const CMFont&) = default;
};

// An editor theme: font and the colours of background, selection, cursor, plain text, keywords,
// numbers, strings and comments. Two are built in ("Light" and "Dark"); user themes are stored
// as dictionaries of texts under "PreferencesFontAndColorThemes".
class CMTextAppearance {
public:
    // Posted after a theme was changed and saved; updatedAppearance() gives the theme.
    static constexpr const char* CMTextAppearanceDidUpdateNotification = "CMTextAppearanceDidUpdateNotification";
    // Posted after a theme was renamed; changedNames() gives (old name, new name).
    static constexpr const char* CMTextAppearanceNameDidChangeNotification =
        "CMTextAppearanceNameDidChangeNotification";
    static constexpr const char* defaultLightTextAppearanceName = "Light";
    static constexpr const char* defaultDarkTextAppearanceName = "Dark";

    // "Menlo-Regular" at 18 points.
    static const CMFont& defaultTextFont();

    // The built-in theme of the current interface style, with the default font and creation
    // time 0.
    CMTextAppearance();

    // A new theme made current: the chosen theme of the current style.
    static CMTextAppearance currentAppearance();
    static CMTextAppearance lightAppearance();
    static CMTextAppearance darkAppearance();

    std::string textAppearanceName;
    CMFont textFont;
    CMColor backgroundColor;
    CMColor selectionColor;
    CMColor cursorColor;
    CMColor textColor;
    CMColor keywordColor;
    CMColor numberColor;
    CMColor stringColor;
    CMColor commentColor;
    double creationTime = 0;  // seconds since 1970 at which a user theme was created

    // Becomes a copy of the theme chosen for the current style; a chosen name that names no
    // theme gives the built-in theme of the style.
    void update();
    // Copies every field of the other theme.
    void setTextAppearanceTo(const CMTextAppearance& other);

    // The twelve-key text form that is stored.
    std::map<std::string, std::string> dictionaryRepresentation() const;
    // Fills this theme from a stored form. False, changing nothing, when it has no theme name.
    // Missing or unreadable colours keep their current value; an unreadable font size gives 14
    // points and any size is held within the sane range; an unreadable creation time leaves it.
    bool initFromDictionary(const std::map<std::string, std::string>& dictionary);
    // Stores this theme under its name, leaving every other stored theme as it is.
    void saveToThemes() const;

    static void postDidUpdate(const CMTextAppearance& appearance);
    static void postNameDidChange(const std::string& oldName, const std::string& newName);
    // The theme carried by a did-update notification; nothing for any other notification.
    static std::optional<CMTextAppearance> updatedAppearance(const Notification& notification);
    // The (old, new) names carried by a name-did-change notification.
    static std::optional<std::pair<std::string, std::string>> changedNames(const Notification& notification);

    friend bool operator==(const CMTextAppearance&, const CMTextAppearance&) = default;

private:
    struct Blank {};
    explicit CMTextAppearance(Blank) {}
    void setColorsFrom(const CMTextAppearance& preset);
};

}  // namespace cobblemere
