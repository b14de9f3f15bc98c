#pragma once

#include "foundation/preferences/PreferencesDataEditor.h"
#include "foundation/preferences/PreferencesFontAndColor.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "foundation/preferences/PreferencesTextEditing.h"

namespace cobblemere {

// The shared preference groups, each created once on first use (thread-safe) and kept for the
// run. Groups hold only their keys and defaults; values live in the stores.
class Preferences {
public:
    static const PreferencesGeneral& general();
    static const PreferencesDataEditor& dataEditor();
    static const PreferencesTextEditing& textEditing();
    static const PreferencesFormatQuery& formatQuery();
    static const PreferencesFontAndColor& fontAndColor();
};

}  // namespace cobblemere
