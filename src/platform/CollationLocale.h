#pragma once

#include <string>

namespace cobblemere {

// Whether a locale name ("zh_CN", "zh-Hans-SG", "en_US.UTF-8", ICU or POSIX) is Simplified
// Chinese, its script told or implied.
bool isSimplifiedChineseLocale(const std::string& localeName);
// The same for the process's collation (LC_ALL, then LC_COLLATE, then LANG).
bool isSimplifiedChineseCollation();

}  // namespace cobblemere
