#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// What the Tab key types.
enum class PreferencesTextEditingTabKeyBehavior : std::int64_t { insertsTabCharacter = 0, insertsSpaces = 1 };

template <>
struct UserDefaultsEnumTraits<PreferencesTextEditingTabKeyBehavior> {
    using RawValueType = std::int64_t;
    static constexpr std::array allCases{PreferencesTextEditingTabKeyBehavior::insertsTabCharacter,
                                         PreferencesTextEditingTabKeyBehavior::insertsSpaces};
    static std::int64_t rawValue(PreferencesTextEditingTabKeyBehavior value) {
        return static_cast<std::int64_t>(value);
    }
};

// "Inserts Tab Character" or "Inserts Spaces".
std::string displayName(PreferencesTextEditingTabKeyBehavior behavior);

// Names of the text-editing keys for code that asks for them by name.
struct PreferencesTextEditingKey {
    static constexpr const char* tabWidth = "PreferencesTabWidthKey";
};

class PreferencesTextEditing {
public:
    // The widest tab a stored value may ask for; a larger one (say from a damaged or hostile
    // mirror) reads as the default instead of making the editor build huge indentation.
    static constexpr std::int64_t maximumTabWidth = 32;

    PreferencesTextEditing();

    // Between 1 and maximumTabWidth.
    std::int64_t tabWidth() const { return tabWidth_.wrappedValue(); }
    void setTabWidth(std::int64_t value) const { tabWidth_.setWrappedValue(value); }

    PreferencesTextEditingTabKeyBehavior tabKeyBehavior() const { return tabKeyBehavior_.wrappedValue(); }
    void setTabKeyBehavior(PreferencesTextEditingTabKeyBehavior value) const { tabKeyBehavior_.setWrappedValue(value); }

    bool isTabKeyBehaviorSetToInsertsSpaces() const {
        return tabKeyBehavior() == PreferencesTextEditingTabKeyBehavior::insertsSpaces;
    }
    // tabWidth blanks when the Tab key inserts spaces, otherwise one tab character.
    std::string tabKeyCharacters() const;

    bool indentWhenTypingReturn() const { return indentWhenTypingReturn_.wrappedValue(); }
    void setIndentWhenTypingReturn(bool value) const { indentWhenTypingReturn_.setWrappedValue(value); }

private:
    UserDefaultsBacked<std::int64_t> tabWidth_;
    UserDefaultsBackedForEnum<PreferencesTextEditingTabKeyBehavior> tabKeyBehavior_;
    UserDefaultsBacked<bool> indentWhenTypingReturn_;
};

}  // namespace cobblemere
