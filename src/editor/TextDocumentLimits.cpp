#include "editor/TextDocumentLimits.h"

#include "foundation/ByteCountText.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"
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

std::string TextDocumentLimits::tooLargeMessage(const std::filesystem::path& url, std::uintmax_t size,
                                                std::uintmax_t limit) {
    return localizedFormat("The file “%@” is too large to open as text (%@; at most %@).",
                           {url.filename().string(), byteCountText(size, ByteCountStyle::file),
                            byteCountText(limit, ByteCountStyle::file)});
}

}  // namespace cobblemere
