#pragma once

#include "TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace cobblemere::testing {

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, compiling one into a
// private folder when the system has none installed. Restores the previous locale when it
// goes out of scope. active() is false when no such locale could be made.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            active_ = true;
            return;
        }
        static const std::string folder = [] {
            const auto dir = makeTempDir("locale");
            const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            return std::system(command.c_str()) == 0 ? dir.string() : std::string();
        }();
        if (folder.empty()) return;
        setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace cobblemere::testing
