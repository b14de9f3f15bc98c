// Sniffs arbitrary bytes as a preview would: the extension is empty or that of a signature
// that matches, text previews get one of their four extensions.
#include "browser/FileTypeSignature.h"
#include "browser/PreviewData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string extension = FileTypeSignature::fileExtensionOf(bytes);
    if (!extension.empty()) {
        const auto& all = FileTypeSignature::all();
        const auto first = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.matches(bytes); });
        if (first == all.end() || first->fileExtension != extension) std::abort();
    }
    if (BytesPreviewData(bytes).fileTypeExtension() != extension) std::abort();
    const std::string text = TextPreviewData(bytes).fileTypeExtension();
    if (text != "plist" && text != "xml" && text != "html" && text != "txt") std::abort();
    (void)isInertPreviewExtension(extension);
    return 0;
}
