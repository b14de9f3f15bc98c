// Decodes arbitrary text as cell values, errors and statement results: decoding either fails
// with the decoding error or gives a record that encodes and decodes to the same JSON.
#include "database/SQLiteError.h"
#include "database/SQLiteResult.h"
#include "database/SQLiteValue.h"
#include "foundation/CMJSONCoder.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace cobblemere;

namespace {

template <typename Decode>
void roundTrip(const JSON& json, Decode decode) {
    try {
        const auto first = decode(json);
        const std::string text = CMJSONCoder::encodeJSON(first);
        const auto second = decode(CMJSONCoder::parse(text));
        if (CMJSONCoder::encodeJSON(second) != text) std::abort();
    } catch (const CMJSONDecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JSON json;
    try {
        json = CMJSONCoder::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CMJSONDecodingError&) {
        return 0;
    }
    roundTrip(json, [](const JSON& j) { return SQLiteValue::fromJSON(j).toJSON(); });
    roundTrip(json, [](const JSON& j) { return SQLiteError::fromJSON(j).toJSON(); });
    roundTrip(json, [](const JSON& j) { return SQLiteResult::fromJSON(j)->toJSON(); });
    if (json.is_object() && json.contains("typedData")) {
        try {
            const auto result = SQLiteResult::fromJSON(json);
            (void)result->description();
            (void)SQLiteResult::summary({result, result});
        } catch (const CMJSONDecodingError&) {
        }
    }
    return 0;
}
