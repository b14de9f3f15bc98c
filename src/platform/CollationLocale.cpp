/*
 * Tells whether a locale name, or the locale the environment sets for collation, means Chinese in
 * the Simplified script, with ICU supplying a script the name omits.
 */
#include "platform/CollationLocale.h"

#include <cstdlib>
#include <cstring>

#include <unicode/uloc.h>

namespace cobblemere {

bool isSimplifiedChineseLocale(const std::string& localeName) {
    if (localeName.empty()) return false;
    // The encoding and modifier go first: "zh_CN.UTF-8" becomes "zh_CN".
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    UErrorCode status = U_ZERO_ERROR;
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status)) return false;
    char full[ULOC_FULLNAME_CAPACITY] = {};
    // "zh_CN" becomes "zh_Hans_CN" here, while "zh_TW" becomes "zh_Hant_TW" and fails the script
    // test.
    uloc_addLikelySubtags(canonical, full, sizeof full, &status);
    if (U_FAILURE(status)) return false;
    char language[ULOC_LANG_CAPACITY] = {}, script[ULOC_SCRIPT_CAPACITY] = {};
    uloc_getLanguage(full, language, sizeof language, &status);
    uloc_getScript(full, script, sizeof script, &status);
    return U_SUCCESS(status) && std::strcmp(language, "zh") == 0 && std::strcmp(script, "Hans") == 0;
}

bool isSimplifiedChineseCollation() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset; the first non-empty one decides alone.
        if (value && *value) return isSimplifiedChineseLocale(value);
    }
    return false;
}

}  // namespace cobblemere
