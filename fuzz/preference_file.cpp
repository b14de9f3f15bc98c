// Feeds arbitrary bytes to the settings-file reader: it must never crash, and whatever it
// accepts must write back and read again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PropertyListFile.h"

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded()) return 0;
    auto contents = PropertyListFile::fromJSON(document);
    if (!contents) return 0;
    for (const auto& [key, value] : contents->values)
        if (!value.isStorable()) return 0;
    auto again = PropertyListFile::fromJSON(nlohmann::ordered_json::parse(PropertyListFile::toJSON(*contents).dump()));
    if (!again || again->values != contents->values) std::abort();
    return 0;
}
