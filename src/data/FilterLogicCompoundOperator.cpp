/*
 * Maps the joining operators to their stored text and back, and to menu titles.
 */
#include "data/FilterLogicCompoundOperator.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::string_view rawValue(FilterLogicCompoundOperator op) {
    switch (op) {
    case FilterLogicCompoundOperator::and_:
        return "AND";
    case FilterLogicCompoundOperator::or_:
        return "OR";
    case FilterLogicCompoundOperator::none:
        break;
    }
    // `none` ends here, and its empty text is what the reverse lookup turns into `none` again, so
    // a stored first condition survives a round trip.
    return "";
}

std::optional<FilterLogicCompoundOperator> filterLogicCompoundOperatorFromRawValue(std::string_view raw) {
    if (raw.empty()) return FilterLogicCompoundOperator::none;
    if (raw == "AND") return FilterLogicCompoundOperator::and_;
    if (raw == "OR") return FilterLogicCompoundOperator::or_;
    return std::nullopt;
}

std::string title(FilterLogicCompoundOperator op) {
    const auto raw = rawValue(op);
    // Empty text is never passed to the localization lookup.
    return raw.empty() ? std::string() : localizedString(raw);
}

}  // namespace cobblemere
