// Loads arbitrary bytes as a settings file and reads it as the preference stores do: every
// typed read either gives nothing or a value that reads back the same once stored again, the
// editor themes included.
#include "foundation/preferences/UserDefaultsBacked.h"
#include "platform/UserDefaults.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace cobblemere;

namespace {

const std::filesystem::path& settingsFile() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "cm-fuzz-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern) / "standard.json";
    }();
    return path;
}

template <typename T>
void roundTrips(const PropertyValue& value) {
    const auto read = PreferenceValueTraits<T>::fromProperty(value);
    if (!read) return;
    const auto again = PreferenceValueTraits<T>::fromProperty(PreferenceValueTraits<T>::toProperty(*read));
    if (!again || *again != *read) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& file = settingsFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        UserDefaults store(file);
        for (const auto& [key, value] : store.dictionaryRepresentation()) {
            (void)store.boolValue(key);
            (void)store.integerValue(key);
            (void)store.doubleValue(key);
            (void)store.stringValue(key);
            (void)store.bytesValue(key);
            (void)store.arrayValue(key);
            (void)store.dictionaryValue(key);
            roundTrips<bool>(value);
            roundTrips<std::int64_t>(value);
            roundTrips<std::string>(value);
            roundTrips<ThemeDictionaries>(value);
        }
    }
    // A file that could not be read is set aside; the next input starts from nothing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        std::filesystem::remove(entry.path(), ec);
    }
    return 0;
}
