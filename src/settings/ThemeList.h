#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/preferences/PreferencesFontAndColor.h"

namespace cobblemere {

// The editor themes as the font-and-colour settings show and change them: listing, choosing,
// adding copies, deleting, renaming and resetting. Every change goes through the preferences.
namespace ThemeList {

// The built-in themes count too.
inline constexpr std::size_t maximumThemeCount = 16;
inline constexpr std::size_t maximumNameLength = 24;  // user-perceived characters
inline constexpr int minimumFontSize = 1;
inline constexpr int maximumFontSize = 128;

// Lower-cased ASCII; theme names are compared without regard to letter case.
std::string foldedName(const std::string& name);
bool sameName(const std::string& a, const std::string& b);

// The themes by creation time, ties by name.
std::vector<CMTextAppearance> sortedThemes(const std::map<std::string, CMTextAppearance>& themes);

// "base" when free, else "base 2", "base 3" … — the first name no existing name equals in any
// letter case.
std::string copyName(const std::string& base, const std::vector<std::string>& existingNames);

// Chooses the theme for the current mode; false (writing nothing) when it already is.
bool choose(const PreferencesFontAndColor& prefs, const std::string& name);

enum class AddResult { added, full, noCurrentTheme };
struct Added {
    AddResult result = AddResult::noCurrentTheme;
    std::string name;
};
// Stores a copy of the current mode's theme, created at `now` (seconds since 1970).
Added addCopyOfCurrent(const PreferencesFontAndColor& prefs, double now);

// Removes a stored theme. A mode choice that names it goes back to that mode's default; when
// it was the current mode's choice, `fallbackName` (the row above) becomes that choice. The
// other mode's choice of a different theme stays.
void remove(const PreferencesFontAndColor& prefs, const std::string& name, const std::string& fallbackName);

// Renames a theme, moving its stored entry and the mode choices, and announces it. An error
// text, changing nothing, when the new name is the theme's own or another theme's name.
std::optional<std::string> rename(const PreferencesFontAndColor& prefs, CMTextAppearance& theme,
                                  const std::string& newName);

// Stores and announces an edited theme.
void saveAndPost(const CMTextAppearance& theme);

// Drops the stored copy of a built-in theme and announces the built-in values. False for a
// theme that is not built in.
bool resetBuiltIn(const PreferencesFontAndColor& prefs, const std::string& name);

// The font size a typed text gives: a C-locale number over the whole text, cut toward zero and
// held within 1...128; empty, not a number or led by a blank gives 18, infinity the maximum.
int parseFontSize(const std::string& text);

// The name a typed text gives: nothing for an empty name, "light" or "dark" in any case.
bool isAcceptableName(const std::string& name);

}  // namespace ThemeList

}  // namespace cobblemere
