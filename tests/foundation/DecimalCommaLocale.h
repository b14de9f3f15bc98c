#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

namespace cobblemere::testing {

// Switches LC_NUMERIC to a locale whose decimal separator is a comma: the system's, or the one
// the build compiled into its test folder when the system has none installed. Restores the previous locale when it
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
        // The build compiles one into its own folder, once.
        const char* folder = CM_TEST_LOCALE_DIR;
        setenv("LOCPATH", folder, 1);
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
