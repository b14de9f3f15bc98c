// Reply documents as the remote client decodes them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/CMNetworkListItems.h"
#include "server/CMNetworkResult.h"
#include "server/SQLiteNetworkResult.h"

namespace {

// Parses the input once and offers the same JSON value to one reply type after another. Each
// attempt catches its own decoding error, so a refusal by one type does not keep the next from
// being tried. An exception of another kind is not caught here and ends the run.
template <typename Record>
void decode(const cobblemere::JSON& json) {
    try {
        auto record = Record::fromJSON(json);
        // A decoded record writes out and reads back.
        Record::fromJSON(record.toJSON());
    } catch (const cobblemere::CMJSONDecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cobblemere;
    JSON json;
    try {
        json = CMJSONCoder::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CMJSONDecodingError&) {
        return 0;
    }
    decode<SQLiteNetworkResult>(json);
    decode<CMNetworkTableInfoCodable>(json);
    decode<CMNetworkResult<SharedList<CMNetworkTableListItem>>>(json);
    decode<CMNetworkResult<SharedList<CMDatabaseIndexInfo>>>(json);
    decode<CMNetworkResult<SharedList<CMDatabaseTriggerInfo>>>(json);
    decode<CMNetworkResult<std::string>>(json);
    // The database list is decoded by a free function, not a record's fromJSON, so it needs its
    // own try.
    try {
        databaseListFromJSON(json);
    } catch (const CMJSONDecodingError&) {
    }
    return 0;
}
