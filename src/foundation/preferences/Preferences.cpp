/*
 * Builds each group in a function-local static on the first call and returns that same object
 * afterwards. The groups are never deleted, so a returned reference stays valid even while other
 * statics are being destroyed at exit.
 */
#include "foundation/preferences/Preferences.h"

namespace cobblemere {

const PreferencesGeneral& Preferences::general() {
    static const auto* group = new PreferencesGeneral();
    return *group;
}

const PreferencesDataEditor& Preferences::dataEditor() {
    static const auto* group = new PreferencesDataEditor();
    return *group;
}

const PreferencesTextEditing& Preferences::textEditing() {
    static const auto* group = new PreferencesTextEditing();
    return *group;
}

const PreferencesFormatQuery& Preferences::formatQuery() {
    static const auto* group = new PreferencesFormatQuery();
    return *group;
}

const PreferencesFontAndColor& Preferences::fontAndColor() {
    static const auto* group = new PreferencesFontAndColor();
    return *group;
}

}  // namespace cobblemere
