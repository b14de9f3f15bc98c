#include "foundation/CobblemereConstants.h"

#include "platform/Folders.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

namespace {

std::vector<std::string> withSuffix(const std::vector<std::string>& list, const std::string& suffix) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (auto& item : list) out.push_back(item + suffix);
    return out;
}

}  // namespace

// Function-local statics: computed once, thread-safe, each on first use.

const std::vector<std::string>& CobblemereConstants::sidecarFileSuffixes() {
    static const std::vector<std::string> value{"-journal", "-wal", "-shm"};
    return value;
}

const std::filesystem::path& CobblemereConstants::documentsDirectoryURL() {
    static const std::filesystem::path value = Folders::documents();
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryDirectoryURL() {
    static const std::filesystem::path value = Folders::temporary();
    return value;
}

const std::filesystem::path& CobblemereConstants::quickLookDirectoryURL() {
    static const std::filesystem::path value = temporaryDirectoryURL() / "QuickLook";
    return value;
}

const std::filesystem::path& CobblemereConstants::inboxDirectoryURL() {
    static const std::filesystem::path value = documentsDirectoryURL() / "Inbox";
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryInboxDirectoryURL() {
    static const std::filesystem::path value = temporaryDirectoryURL() / (bundleIdentifier() + "-Inbox");
    return value;
}

const std::filesystem::path& CobblemereConstants::tempDropDirectoryURL() {
    static const std::filesystem::path value = temporaryDirectoryURL() / "TempDrop";
    return value;
}

const std::filesystem::path& CobblemereConstants::tempFilterDirectoryURL() {
    static const std::filesystem::path value = temporaryDirectoryURL() / "TempFilter";
    return value;
}

const std::vector<std::string>& CobblemereConstants::sqlScriptFileExtensions() {
    static const std::vector<std::string> value{"sql"};
    return value;
}

const std::string& CobblemereConstants::sqlScriptTypeIdentifier() {
    static const std::string value = "com.lumenfold.cobblemere.sqlscript";
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseFileExtensions() {
    static const std::vector<std::string> value{"db", "db3", "sqlite", "sqlite3"};
    return value;
}

const std::string& CobblemereConstants::databaseTypeIdentifier() {
    static const std::string value = "com.lumenfold.cobblemere.db";
    return value;
}

const std::vector<std::string>& CobblemereConstants::journalFileExtensions() {
    static const std::vector<std::string> value = withSuffix(databaseFileExtensions(), "-journal");
    return value;
}

const std::string& CobblemereConstants::journalTypeIdentifier() {
    static const std::string value = databaseTypeIdentifier() + "-journal";
    return value;
}

const std::vector<std::string>& CobblemereConstants::walFileExtensions() {
    static const std::vector<std::string> value = withSuffix(databaseFileExtensions(), "-wal");
    return value;
}

const std::string& CobblemereConstants::walTypeIdentifier() {
    static const std::string value = databaseTypeIdentifier() + "-wal";
    return value;
}

const std::vector<std::string>& CobblemereConstants::shmFileExtensions() {
    static const std::vector<std::string> value = withSuffix(databaseFileExtensions(), "-shm");
    return value;
}

const std::string& CobblemereConstants::shmTypeIdentifier() {
    static const std::string value = databaseTypeIdentifier() + "-shm";
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseTypeIdentifiers() {
    static const std::vector<std::string> value{databaseTypeIdentifier(), journalTypeIdentifier(),
                                                walTypeIdentifier(), shmTypeIdentifier()};
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseAndFolderTypeIdentifiers() {
    static const std::vector<std::string> value = [] {
        auto list = databaseTypeIdentifiers();
        list.push_back(folderTypeIdentifier());
        return list;
    }();
    return value;
}

const std::vector<std::string>& CobblemereConstants::filterFileExtensions() {
    static const std::vector<std::string> value{"cmfilter"};
    return value;
}

const std::string& CobblemereConstants::filterTypeIdentifier() {
    static const std::string value = "com.lumenfold.cobblemere.filter";
    return value;
}

const std::string& CobblemereConstants::appGroupSuiteName() {
    static const std::string value = "group.com.lumenfold.Cobblemere-iOS";
    return value;
}

const std::string& CobblemereConstants::bundleName() {
    static const std::string value = "Cobblemere";
    return value;
}

const std::string& CobblemereConstants::bundleIdentifier() {
    static const std::string value = "com.lumenfold.Cobblemere-iOS";
    return value;
}

const std::string& CobblemereConstants::webServerName() {
    static const std::string value = bundleName() + " Web Server";
    return value;
}

const std::string& CobblemereConstants::folderTypeIdentifier() {
    static const std::string value = TypeRegistry::folderType;
    return value;
}

const std::string& CobblemereConstants::contentTypeIdentifier() {
    static const std::string value = TypeRegistry::contentType;
    return value;
}

const std::string& CobblemereConstants::imageTypeIdentifier() {
    static const std::string value = TypeRegistry::imageType;
    return value;
}

const std::string& CobblemereConstants::textTypeIdentifier() {
    static const std::string value = TypeRegistry::textType;
    return value;
}

const std::string& CobblemereConstants::itemTypeIdentifier() {
    static const std::string value = TypeRegistry::itemType;
    return value;
}

const std::string& CobblemereConstants::sourceCodeTypeIdentifier() {
    static const std::string value = TypeRegistry::sourceCodeType;
    return value;
}

const std::string& CobblemereConstants::commaSeparatedTextTypeIdentifier() {
    static const std::string value = TypeRegistry::commaSeparatedTextType;
    return value;
}

}  // namespace cobblemere
