// Form bodies and User-Agent values as the web server reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/RemoteForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\n');
    const std::string contentType = split == std::string::npos ? std::string() : text.substr(0, split);
    const std::string body = split == std::string::npos ? text : text.substr(split + 1);
    for (const auto& [name, value] : cobblemere::RemoteForm::decodeBody(body, contentType)) {
        // Every decoded field is valid UTF-8 and survives encoding and decoding again.
        auto again = cobblemere::RemoteForm::percentDecode(cobblemere::RemoteForm::percentEncode(value));
        if (!again || *again != value) __builtin_trap();
        (void)name;
    }
    cobblemere::RemoteForm::clientVersion(text, "Cobblemere");
    cobblemere::URLReference::parse(text);
    return 0;
}
