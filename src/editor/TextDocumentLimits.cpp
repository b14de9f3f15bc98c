#include "editor/TextDocumentLimits.h"

#include "foundation/CobblemereConstants.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

std::uintmax_t TextDocumentLimits::maximumFileSize(const std::filesystem::path& url) {
    auto extension = url.extension().string();
    if (extension.empty()) return maximumTextFileSize;
    const auto& types = TypeRegistry::shared();
    const auto type = types.preferredIdentifierForExtension(extension.substr(1));
    const bool filter =
        type && type == types.preferredIdentifierForExtension(CobblemereConstants::filterFileExtensions().front());
    return filter ? maximumFilterFileSize : maximumTextFileSize;
}

}  // namespace cobblemere
