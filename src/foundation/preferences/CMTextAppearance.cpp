/*
 * Builds, stores and announces the editor's text appearance: a name, a font, eight colours and a
 * creation time. A default-constructed appearance starts from the light or dark preset that
 * matches the interface style, and update() then replaces it with the theme chosen in the
 * preferences, if that theme exists. Themes travel to and from storage as string dictionaries,
 * with one table of colour keys serving both directions. Changes are announced through
 * notifications whose payload is read back by the matching static functions here, so poster and
 * reader must agree on key and type.
 */
#include "foundation/preferences/CMTextAppearance.h"

#include <any>

#include "foundation/preferences/Preferences.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {

namespace {

const char* const appearanceInfoKey = "textAppearance";
const char* const namesInfoKey = "names";

bool isDarkStyle() { return PreferencesFontAndColor::currentInterfaceStyle() == UserInterfaceStyle::dark; }

// The colour keys of the stored form with the field each one fills.
struct ColorKey {
    // The pointer to member lets the save and load loops reach the field on whichever appearance
    // they work on. A new colour needs a row here, a line in setColorsFrom and a value in both
    // presets.
    const char* key;
    CMColor CMTextAppearance::*field;
};
constexpr ColorKey colorKeys[] = {
    {"BackgroundColor", &CMTextAppearance::backgroundColor}, {"SelectionColor", &CMTextAppearance::selectionColor},
    {"CursorColor", &CMTextAppearance::cursorColor},         {"TextColor", &CMTextAppearance::textColor},
    {"KeywordColor", &CMTextAppearance::keywordColor},       {"NumberColor", &CMTextAppearance::numberColor},
    {"StringColor", &CMTextAppearance::stringColor},         {"CommentColor", &CMTextAppearance::commentColor},
};

// Returns null for a missing key; otherwise the pointer refers into the dictionary and is good
// only while that entry lives.
const std::string* find(const std::map<std::string, std::string>& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const CMFont& CMTextAppearance::defaultTextFont() {
    static const CMFont font{"Menlo-Regular", 18};
    return font;
}

CMTextAppearance::CMTextAppearance() {
    // The presets are built through the Blank constructor; if they used this one, each
    // construction would call itself without end.
    setColorsFrom(isDarkStyle() ? darkAppearance() : lightAppearance());
    textAppearanceName = isDarkStyle() ? defaultDarkTextAppearanceName : defaultLightTextAppearanceName;
    textFont = defaultTextFont();
    creationTime = 0;
}

CMTextAppearance CMTextAppearance::lightAppearance() {
    CMTextAppearance light(Blank{});
    light.textAppearanceName = defaultLightTextAppearanceName;
    light.textFont = defaultTextFont();
    light.backgroundColor = CMColor::fromBytes(255, 255, 255);
    light.selectionColor = CMColor::fromBytes(0, 0, 255);
    light.cursorColor = CMColor::textColor();
    light.textColor = CMColor::textColor();
    light.keywordColor = CMColor::fromBytes(0, 0, 255);
    light.numberColor = CMColor::fromBytes(67, 97, 21);
    light.stringColor = CMColor::fromBytes(31, 76, 66);
    light.commentColor = CMColor::fromBytes(0, 128, 0);
    light.creationTime = 0;
    return light;
}

CMTextAppearance CMTextAppearance::darkAppearance() {
    CMTextAppearance dark(Blank{});
    dark.textAppearanceName = defaultDarkTextAppearanceName;
    dark.textFont = defaultTextFont();
    dark.backgroundColor = CMColor::fromBytes(31, 31, 36);
    dark.selectionColor = CMColor::fromBytes(81, 91, 112);
    dark.cursorColor = CMColor::fromBytes(255, 255, 255);
    dark.textColor = CMColor::fromBytes(255, 255, 255);
    dark.keywordColor = CMColor::fromBytes(149, 229, 92);
    dark.numberColor = CMColor::fromBytes(150, 132, 248);
    dark.stringColor = CMColor::fromBytes(230, 219, 116);
    dark.commentColor = CMColor::fromBytes(108, 121, 135);
    dark.creationTime = 1;
    return dark;
}

CMTextAppearance CMTextAppearance::currentAppearance() {
    CMTextAppearance appearance;
    appearance.update();
    return appearance;
}

// Copies the colours alone, so callers set the name and font themselves.
void CMTextAppearance::setColorsFrom(const CMTextAppearance& preset) {
    backgroundColor = preset.backgroundColor;
    selectionColor = preset.selectionColor;
    cursorColor = preset.cursorColor;
    textColor = preset.textColor;
    keywordColor = preset.keywordColor;
    numberColor = preset.numberColor;
    stringColor = preset.stringColor;
    commentColor = preset.commentColor;
}

void CMTextAppearance::update() {
    const PreferencesFontAndColor& preferences = Preferences::fontAndColor();
    // The name is read before the list is built, so a name that matches no theme is still looked
    // up as it was, misses, and leads to the built-in preset below.
    const std::string name = preferences.themeName();
    // Building the list also resets a chosen name that names no theme.
    const auto themes = preferences.textAppearances();
    if (auto it = themes.find(name); it != themes.end()) {
        // Takes over the whole theme, including its font and creation time, whereas the fallback
        // below leaves creationTime as it was.
        setTextAppearanceTo(it->second);
        return;
    }
    const CMTextAppearance builtIn = isDarkStyle() ? darkAppearance() : lightAppearance();
    textAppearanceName = builtIn.textAppearanceName;
    textFont = defaultTextFont();
    setColorsFrom(builtIn);
}

void CMTextAppearance::setTextAppearanceTo(const CMTextAppearance& other) { *this = other; }

std::map<std::string, std::string> CMTextAppearance::dictionaryRepresentation() const {
    std::map<std::string, std::string> dictionary{
        {"TextAppearanceName", textAppearanceName},
        {"FontName", textFont.name},
        {"FontSize", shortestDecimalText(textFont.pointSize)},
        {"CreationTime", shortestDecimalText(creationTime)},
    };
    // Each colour is written as text under its key, in the form that CMColor::fromString parses on
    // loading.
    for (const ColorKey& color : colorKeys) dictionary.emplace(color.key, (this->*color.field).stringValue());
    return dictionary;
}

// Fills this appearance from its stored form and returns false, with nothing changed, when the
// name is missing. Every other entry is optional: a missing or unreadable one leaves the current
// value in place, except for the font size, which has its own fallback. The result therefore
// depends on what the object held before the call.
bool CMTextAppearance::initFromDictionary(const std::map<std::string, std::string>& dictionary) {
    const std::string* name = find(dictionary, "TextAppearanceName");
    if (!name) return false;
    textAppearanceName = *name;
    const std::string* fontName = find(dictionary, "FontName");
    const std::string* fontSize = find(dictionary, "FontSize");
    // The font changes only when both its name and size are present. A size that is not a number,
    // such as "big", counts as 14 before it goes through the bounds check.
    if (fontName && fontSize) {
        const double size = parseDecimalNumber(*fontSize).value_or(14);
        textFont = CMFont{*fontName, PreferencesFontAndColor::boundedFontSize(size, 14)};
    }
    for (const ColorKey& color : colorKeys) {
        const std::string* text = find(dictionary, color.key);
        if (!text) continue;
        // Text that does not parse as a colour is skipped, so one bad entry does not spoil the
        // rest of the theme.
        if (auto value = CMColor::fromString(*text)) this->*color.field = *value;
    }
    if (const std::string* time = find(dictionary, "CreationTime")) {
        if (auto value = parseDecimalNumber(*time)) creationTime = *value;
    }
    return true;
}

void CMTextAppearance::saveToThemes() const {
    // The theme is filed under its own name, the same string the dictionary holds as
    // TextAppearanceName.
    Preferences::fontAndColor().setStoredTheme(textAppearanceName, dictionaryRepresentation());
}

void CMTextAppearance::postDidUpdate(const CMTextAppearance& appearance) {
    // The std::any holds a copy of the appearance, so what updatedAppearance reads does not depend
    // on the caller's object.
    NotificationCenter::defaultCenter().post(CMTextAppearanceDidUpdateNotification, &appearance,
                                             {{appearanceInfoKey, std::any(appearance)}});
}

void CMTextAppearance::postNameDidChange(const std::string& oldName, const std::string& newName) {
    // The order is old name first, new name second, and changedNames hands the pair back the same
    // way. The pair is local, so its address is good only until this function returns, while the
    // std::any keeps its own copy.
    const std::pair<std::string, std::string> names{oldName, newName};
    NotificationCenter::defaultCenter().post(CMTextAppearanceNameDidChangeNotification, &names,
                                             {{namesInfoKey, std::any(names)}});
}

std::optional<CMTextAppearance> CMTextAppearance::updatedAppearance(const Notification& notification) {
    if (notification.name != CMTextAppearanceDidUpdateNotification) return std::nullopt;
    auto it = notification.userInfo.find(appearanceInfoKey);
    if (it == notification.userInfo.end()) return std::nullopt;
    // Given a pointer, any_cast returns null for a payload of another type instead of throwing, so
    // a mismatch ends as no value.
    if (const auto* appearance = std::any_cast<CMTextAppearance>(&it->second)) return *appearance;
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> CMTextAppearance::changedNames(const Notification& notification) {
    if (notification.name != CMTextAppearanceNameDidChangeNotification) return std::nullopt;
    auto it = notification.userInfo.find(namesInfoKey);
    if (it == notification.userInfo.end()) return std::nullopt;
    // The type named here must match the posted pair exactly, since any_cast does no conversions.
    if (const auto* names = std::any_cast<std::pair<std::string, std::string>>(&it->second)) return *names;
    return std::nullopt;
}

}  // namespace cobblemere
