/*
 * Answers from the active option struct which range an export covers and which extension its file
 * gets.
 */
#include "transfer/ExportDataProtocolExportType.h"

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

const ExportDataProtocolExportRangeType& ExportDataProtocolExportType::rangeType() const {
    // The generic visitor needs a rangeType member in every alternative of Options. The
    // spelled-out reference return type keeps it from returning a copy that would dangle.
    return std::visit([](const auto& options) -> const ExportDataProtocolExportRangeType& { return options.rangeType; },
                      options_);
}

std::string ExportDataProtocolExportType::fileExtension() const {
    switch (kind()) {
    case Kind::csv:
        return "csv";
    case Kind::json:
        return "json";
    case Kind::markdown:
        return "md";
    case Kind::insertStatement:
    case Kind::updateStatement:
        return CobblemereConstants::sqlScriptFileExtensions().front();
    }
    return {};
}

}  // namespace cobblemere
