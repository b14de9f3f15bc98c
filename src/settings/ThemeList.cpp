/*
 * Holds the rules for listing, choosing, copying, renaming, deleting and resetting text themes,
 * and for reading a typed font size. The functions keep no theme state of their own: they read and
 * write through the preferences and the theme's save call, so the order of those writes matters.
 * Name clashes are judged without regard to ASCII case, while lookups of a stored theme use the
 * exact name. Renames, saves and resets also post a notice, sent after the stored data has
 * changed.
 */
#include "settings/ThemeList.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace cobblemere::ThemeList {

std::string foldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        // Only ASCII letters are folded. Other bytes, such as those of accented letters in UTF-8,
        // stay as they are, so names differing in the case of such a letter count as different.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool sameName(const std::string& a, const std::string& b) { return foldedName(a) == foldedName(b); }

std::vector<CMTextAppearance> sortedThemes(const std::map<std::string, CMTextAppearance>& themes) {
    std::vector<CMTextAppearance> sorted;
    sorted.reserve(themes.size());
    for (const auto& [name, theme] : themes) sorted.push_back(theme);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CMTextAppearance& a, const CMTextAppearance& b) {
        // Oldest first; themes with equal times go by name, which keeps the order the same from
        // one call to the next.
        if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
        return a.textAppearanceName < b.textAppearanceName;
    });
    return sorted;
}

std::string copyName(const std::string& base, const std::vector<std::string>& existingNames) {
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(existingNames.begin(), existingNames.end(),
                           [&](const std::string& name) { return sameName(name, candidate); });
    };
    std::string candidate = base;
    // With base "Dusk" and the names "Dusk" and "dusk 2", the first two candidates are taken and
    // the result is "Dusk 3". A base nobody uses is returned unchanged.
    for (long counter = 2; taken(candidate); ++counter) candidate = base + " " + std::to_string(counter);
    return candidate;
}

bool choose(const PreferencesFontAndColor& prefs, const std::string& name) {
    // False tells the caller that nothing changed and nothing was stored.
    if (prefs.themeName() == name) return false;
    prefs.setThemeName(name);
    return true;
}

Added addCopyOfCurrent(const PreferencesFontAndColor& prefs, double now) {
    const auto themes = prefs.textAppearances();
    if (themes.size() >= maximumThemeCount) return {AddResult::full, {}};
    const auto current = themes.find(prefs.themeName());
    if (current == themes.end()) return {AddResult::noCurrentTheme, {}};
    CMTextAppearance copy;
    copy.setTextAppearanceTo(current->second);
    copy.creationTime = now;
    std::vector<std::string> names;
    for (const auto& [name, theme] : themes) names.push_back(name);
    // The list includes the current theme's own name, so the bare name is always taken and the
    // suffix starts at " 2" or higher.
    copy.textAppearanceName = copyName(current->first, names);
    copy.saveToThemes();
    return {AddResult::added, copy.textAppearanceName};
}

void remove(const PreferencesFontAndColor& prefs, const std::string& name, const std::string& fallbackName) {
    // Read before the removal, so the answer cannot depend on what the writes below do to
    // themeName().
    const bool wasCurrent = prefs.themeName() == name;
    prefs.removeStoredThemes({name});
    // Only the choices that named the deleted theme change; an empty name stores the default.
    if (prefs.lightModeThemeName() == name) prefs.setLightModeThemeName("");
    if (prefs.darkModeThemeName() == name) prefs.setDarkModeThemeName("");
    // The selection moves only if the deleted theme was the current one and the fallback names
    // some other theme.
    if (wasCurrent && !fallbackName.empty() && fallbackName != name) prefs.setThemeName(fallbackName);
}

std::optional<std::string> rename(const PreferencesFontAndColor& prefs, CMTextAppearance& theme,
                                  const std::string& newName) {
    // A copy, because theme's own name is overwritten below while the old one is still needed for
    // the notice. The function returns a message when it refuses, and nullopt on success or when
    // the name is unchanged.
    const std::string oldName = theme.textAppearanceName;
    if (newName == oldName) return std::nullopt;
    if (!isAcceptableName(newName)) return "The name \"" + newName + "\" is reserved.";
    for (const auto& [name, other] : prefs.textAppearances()) {
        // Skipping the theme itself allows a change of case only, such as "dusk" to "Dusk".
        if (name != oldName && sameName(name, newName)) {
            return "A theme named \"" + name + "\" already exists.";
        }
    }
    CMTextAppearance renamed;
    renamed.setTextAppearanceTo(theme);
    renamed.textAppearanceName = newName;
    // The new entry is saved and the light and dark choices are moved before the old entry goes,
    // so neither choice names a removed theme in between.
    renamed.saveToThemes();
    if (prefs.lightModeThemeName() == oldName) prefs.setLightModeThemeName(newName);
    if (prefs.darkModeThemeName() == oldName) prefs.setDarkModeThemeName(newName);
    prefs.removeStoredThemes({oldName});
    theme.textAppearanceName = newName;
    CMTextAppearance::postNameDidChange(oldName, newName);
    return std::nullopt;
}

void saveAndPost(const CMTextAppearance& theme) {
    // Stored first, so a listener that reads the themes again on the notice finds the new values.
    theme.saveToThemes();
    CMTextAppearance::postDidUpdate(theme);
}

bool resetBuiltIn(const PreferencesFontAndColor& prefs, const std::string& name) {
    for (const CMTextAppearance& builtIn : {CMTextAppearance::lightAppearance(), CMTextAppearance::darkAppearance()}) {
        // The match is exact. Any other name returns false with nothing removed and no notice
        // posted.
        if (builtIn.textAppearanceName == name) {
            prefs.removeStoredThemes({name});
            CMTextAppearance::postDidUpdate(builtIn);
            return true;
        }
    }
    return false;
}

int parseFontSize(const std::string& text) {
    constexpr int fallback = 18;
    // A text that begins with a blank is no number, as is one with anything after the number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return fallback;
    // Decimal only: strtod would also read hexadecimal.
    if (text.find_first_of("xX") != std::string::npos) return fallback;
    const std::string& trimmed = text;
    // The C locale, whatever the process's: "12.5" means twelve and a half everywhere.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(trimmed.c_str(), &end, cLocale);
    // Text without a number, with something after it, or reading as NaN gives 18: "12pt" stops at
    // "p" and falls back.
    if (end == trimmed.c_str() || *end != '\0' || std::isnan(value)) return fallback;
    // The limits come before the cast, since converting a double outside the range of int is
    // undefined. "1e999" overflows to infinity and gives the maximum; within the limits the
    // fraction is dropped, so 12.9 gives 12.
    if (value >= maximumFontSize) return maximumFontSize;
    if (value <= minimumFontSize) return minimumFontSize;
    return static_cast<int>(std::trunc(value));
}

bool isAcceptableName(const std::string& name) {
    if (name.empty()) return false;
    // Folding first also refuses "Light" and "DARK".
    const std::string folded = foldedName(name);
    return folded != "light" && folded != "dark";
}

}  // namespace cobblemere::ThemeList
