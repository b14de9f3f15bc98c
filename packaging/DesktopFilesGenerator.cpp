// Writes the desktop entry and the shared-mime-info package from the type registry, so the
// desktop and the application know the same types.
// Usage: cobblemere_desktop_files <entry template> <entry output> <mime package output>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/SharedMimeInfo.h"
#include "platform/TypeRegistry.h"

namespace {

bool writeFile(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using cobblemere::TypeRegistry;
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <entry template> <entry output> <mime package output>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream templateText;
    templateText << in.rdbuf();
    if (!in) {
        std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
        return 1;
    }

    // The entry claims every type the application declares, and CSV, which it opens too.
    const TypeRegistry& registry = TypeRegistry::shared();
    std::vector<std::string> claimed;
    for (const auto* type : registry.applicationDeclarations()) claimed.push_back(type->identifier);
    claimed.push_back(TypeRegistry::commaSeparatedTextType);
    std::string mimeTypes;
    for (const std::string& mimeType : cobblemere::mimeTypesOf(registry, claimed)) mimeTypes += mimeType + ";";

    std::string entry = templateText.str();
    const std::string placeholder = "@MIME_TYPES@";
    const auto at = entry.find(placeholder);
    if (at == std::string::npos) {
        std::cerr << argv[0] << ": " << argv[1] << " has no " << placeholder << "\n";
        return 1;
    }
    entry.replace(at, placeholder.size(), mimeTypes);

    for (auto [path, text] : {std::pair{argv[2], entry}, std::pair{argv[3], cobblemere::sharedMimeInfoPackage(registry)}}) {
        if (!writeFile(path, text)) {
            std::cerr << argv[0] << ": cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
