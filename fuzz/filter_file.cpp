// Reads arbitrary bytes as a filter file: reading either fails with an error or gives a tree
// whose written document reads back to the same tree and renders the same WHERE text.
#include "data/FilterExpression.h"
#include "data/FilterExpressionPersistence.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<SQLiteError> error;
    auto root = FilterExpression::fromJSONText(text, error);
    if (!root) {
        if (!error || error->errorDescription.empty()) std::abort();
        return 0;
    }
    if (error) std::abort();
    const std::string where = root->whereClause(true);
    const std::string written = FilterExpressionPersistence::fromExpression(*root).encodeToJSONString();
    auto again = FilterExpression::fromJSONText(written, error);
    if (!again || again->persistenceElement() != root->persistenceElement() || again->whereClause(true) != where)
        std::abort();
    return 0;
}
