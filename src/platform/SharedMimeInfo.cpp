/*
 * Builds the text of a shared-mime-info package in one string, walking the registry's application
 * declarations in table order. Each declaration with a MIME type becomes one element; the prefix
 * of that MIME type decides whether it also gets a description and parents or only its globs.
 * Parent identifiers go through mimeTypesOf(), since the package names parents by MIME type.
 */
#include "platform/SharedMimeInfo.h"

#include <algorithm>

namespace cobblemere {

namespace {

// Works in one pass over the input, so the ampersand of an inserted entity is not escaped again:
// "a&b" becomes "a&amp;b". Apostrophes pass through, which is enough because the attributes built
// here are in double quotes.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isApplicationMimeType(const std::string& mimeType) {
    return mimeType.starts_with(TypeRegistry::applicationMimeTypePrefix);
}

}  // namespace

std::string sharedMimeInfoPackage(const TypeRegistry& registry) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const TypeDeclaration* type : registry.applicationDeclarations()) {
        if (type->mimeType.empty()) continue;
        xml += "  <mime-type type=\"" + escapeXml(type->mimeType) + "\">\n";
        if (isApplicationMimeType(type->mimeType)) {
            xml += "    <comment>" + escapeXml(type->description) + "</comment>\n";
            // Every type is a kind of application/octet-stream already; name only narrower parents.
            for (const std::string& parent : mimeTypesOf(registry, type->conformsTo)) {
                // The journal type's parent, public.data, maps to this and adds no line; the
                // filter type's parent, public.json, adds application/json.
                if (parent == "application/octet-stream") continue;
                xml += "    <sub-class-of type=\"" + escapeXml(parent) + "\"/>\n";
            }
        }
        for (const std::string& extension : type->filenameExtensions) {
            xml += "    <glob pattern=\"*." + escapeXml(extension) + "\"/>\n";
        }
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

std::vector<std::string> mimeTypesOf(const TypeRegistry& registry, const std::vector<std::string>& identifiers) {
    std::vector<std::string> mimeTypes;
    for (const std::string& identifier : identifiers) {
        const TypeDeclaration* type = registry.declaration(identifier);
        // An abstract parent is dropped, not replaced by its own parents: public.source-code alone
        // gives an empty list.
        if (!type || type->mimeType.empty()) continue;
        // Different identifiers can share a MIME type: public.text and public.plain-text together
        // give one text/plain.
        if (std::find(mimeTypes.begin(), mimeTypes.end(), type->mimeType) == mimeTypes.end()) {
            mimeTypes.push_back(type->mimeType);
        }
    }
    return mimeTypes;
}

}  // namespace cobblemere
