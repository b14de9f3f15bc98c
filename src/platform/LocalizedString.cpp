/*
 * Fills a text's placeholders in one pass from left to right; inserted arguments are not scanned
 * again, so a percent sign inside one stays as it is.
 */
#include "platform/LocalizedString.h"

namespace cobblemere {

std::string localizedString(std::string_view key) { return std::string(key); }

std::string localizedFormat(std::string_view key, const std::vector<std::string>& args) {
    const std::string format = localizedString(key);
    std::string out;
    out.reserve(format.size());
    size_t next = 0;
    auto take = [&] { return next < args.size() ? args[next++] : std::string(); };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        const std::string_view rest = std::string_view(format).substr(i + 1);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
            continue;
        }
        size_t length = 0;
        for (std::string_view conversion : {"@", "d", "i", "u", "ld", "lu", "lld", "llu"}) {
            if (rest.starts_with(conversion) && conversion.size() > length) length = conversion.size();
        }
        if (length == 0) {
            // Only the percent sign is written; the loop then copies what follows, so %x stays %x.
            out += '%';
            continue;
        }
        out += take();
        // The loop's own ++i passes the percent sign: %lld at 0 resumes at 4.
        i += length;
    }
    return out;
}

}  // namespace cobblemere
