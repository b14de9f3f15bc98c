/*
 * Gives the row limit setting its key, its default of limit1000 and its localized labels; the
 * stored texts come from the header's traits.
 */
#include "foundation/preferences/PreferencesDataEditor.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::string displayName(PreferencesLimitRowsStyle style) {
    return localizedString(style == PreferencesLimitRowsStyle::noLimit ? "NO LIMIT" : "LIMIT 1000");
}

PreferencesDataEditor::PreferencesDataEditor()
    : limitRowsStyle_{"PreferencesLimitRowsStyle", PreferencesLimitRowsStyle::limit1000, false} {}

}  // namespace cobblemere
