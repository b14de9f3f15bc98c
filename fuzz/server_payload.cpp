// Request payloads, and the path arguments they carry, as the action handlers decode them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/CMConnectorAction.h"
#include "server/CMWebServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto action = cobblemere::CMConnectorAction::decode(text);
        // Re-encoding a decoded payload gives the same action.
        auto again = cobblemere::CMConnectorAction::decode(cobblemere::CMJSONCoder::encodeToJSONString(action));
        if (again.name != action.name || again.arguments.size() != action.arguments.size()) __builtin_trap();
    } catch (const cobblemere::CMJSONDecodingError&) {
    }
    static const std::filesystem::path documents = "/nonexistent/cm-fuzz-docs";
    auto resolved = cobblemere::CMWebServer::resolveDatabaseURL(text, documents);
    if (auto* path = std::get_if<std::filesystem::path>(&resolved)) {
        // Whatever resolves stays inside the folder.
        if (path->string().rfind(documents.string(), 0) != 0) __builtin_trap();
        if (path->string().find("/../") != std::string::npos) __builtin_trap();
    }
    return 0;
}
