#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// A declared uniform type: identifier, the types it conforms to, its file-name extensions, an
// English description, and the MIME type the desktop knows it by (empty for abstract types).
struct TypeDeclaration {
    std::string identifier;
    std::vector<std::string> conformsTo;
    std::vector<std::string> filenameExtensions;
    std::string description;
    std::string mimeType;
};

// The registry of types the application knows: its own declared types (databases, their
// companion files, SQL scripts, filters) and a table of common public types. Extensions compare
// without regard to ASCII case. Thread-safe; the tables are fixed.
class TypeRegistry {
public:
    static const TypeRegistry& shared();

    static constexpr const char* folderType = "public.folder";
    static constexpr const char* itemType = "public.item";
    static constexpr const char* contentType = "public.content";
    static constexpr const char* dataType = "public.data";
    static constexpr const char* textType = "public.text";
    static constexpr const char* imageType = "public.image";
    static constexpr const char* sourceCodeType = "public.source-code";
    static constexpr const char* commaSeparatedTextType = "public.comma-separated-values-text";
    // Identifiers of the types the application declares itself start with this.
    static constexpr const char* applicationTypePrefix = "com.lumenfold.cobblemere.";
    // MIME types of the application's own; any other MIME type belongs to the system.
    static constexpr const char* applicationMimeTypePrefix = "application/x-cobblemere-";

    const TypeDeclaration* declaration(const std::string& identifier) const;
    // The preferred identifier of an extension, absent when no type declares it.
    std::optional<std::string> preferredIdentifierForExtension(const std::string& extension) const;
    // True when `identifier` is `parent` or conforms to it, directly or through other types.
    bool conforms(const std::string& identifier, const std::string& parent) const;
    // The type of an item on disk: the folder type for a folder, the extension's type for a
    // file, public.data for a file whose extension no type declares; absent when nothing
    // exists at the path.
    std::optional<std::string> typeIdentifierOfPath(const std::filesystem::path& path) const;

    const std::vector<TypeDeclaration>& declarations() const { return declarations_; }
    // The types the application declares itself, in table order.
    std::vector<const TypeDeclaration*> applicationDeclarations() const;

private:
    TypeRegistry();
    std::vector<TypeDeclaration> declarations_;
};

}  // namespace cobblemere
