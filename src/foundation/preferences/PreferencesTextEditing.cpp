/*
 * Supplies the keys, defaults and limits of the text-editing preferences and turns them into the
 * characters the Tab key types.
 */
#include "foundation/preferences/PreferencesTextEditing.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::string displayName(PreferencesTextEditingTabKeyBehavior behavior) {
    return localizedString(behavior == PreferencesTextEditingTabKeyBehavior::insertsSpaces ? "Inserts Spaces"
                                                                                           : "Inserts Tab Character");
}

// The width condition works on reads and writes alike: a stored 0 or 33 reads as 4, and setting 33
// stores 4.
PreferencesTextEditing::PreferencesTextEditing()
    : tabWidth_{PreferencesTextEditingKey::tabWidth, 4,
                [](const std::int64_t& width) { return width > 0 && width <= maximumTabWidth; }, false},
      tabKeyBehavior_{"PreferencesTabKeyBehaviorKey", PreferencesTextEditingTabKeyBehavior::insertsTabCharacter, false},
      indentWhenTypingReturn_{"PreferencesIndentWhenTypingReturnKey", true, {}, false} {}

std::string PreferencesTextEditing::tabKeyCharacters() const {
    if (!isTabKeyBehaviorSetToInsertsSpaces()) return "\t";
    // The condition keeps the width within 1 to 32, so the cast never sees a negative number.
    return std::string(static_cast<size_t>(tabWidth()), ' ');
}

}  // namespace cobblemere
