#include "platform/EnvironmentLocale.h"

#include <cstdlib>
#include <string_view>

namespace cobblemere {

bool defaultLocaleIsPOSIXOrUSEnglish() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        const std::string_view name(value);
        if (name.empty()) return true;  // ICU takes root
        // A modifier (@euro, @numbers=…) may change what the locale writes: ICU must say.
        if (name.find('@') != std::string_view::npos) return false;
        const std::string_view language = name.substr(0, name.find('.'));  // without the charset
        return language == "C" || language == "POSIX" || language == "en" || language == "en_US";
    }
    return true;  // ICU takes the POSIX locale
}

}  // namespace cobblemere
