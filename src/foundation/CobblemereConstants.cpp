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

// Function-local statics: computed once, thread-safe, each on first use, and never destroyed,
// since background work may still read them while the process exits.

const std::vector<std::string>& CobblemereConstants::sidecarFileSuffixes() {
    static const std::vector<std::string>& value = *new std::vector<std::string>{"-journal", "-wal", "-shm"};
    return value;
}

const std::filesystem::path& CobblemereConstants::documentsDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(Folders::documents());
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(Folders::temporary());
    return value;
}

const std::filesystem::path& CobblemereConstants::quickLookDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(temporaryDirectoryURL() / "QuickLook");
    return value;
}

const std::filesystem::path& CobblemereConstants::inboxDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(documentsDirectoryURL() / "Inbox");
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryInboxDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(temporaryDirectoryURL() / (bundleIdentifier() + "-Inbox"));
    return value;
}

const std::filesystem::path& CobblemereConstants::tempDropDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(temporaryDirectoryURL() / "TempDrop");
    return value;
}

const std::filesystem::path& CobblemereConstants::tempFilterDirectoryURL() {
    static const std::filesystem::path& value = *new std::filesystem::path(temporaryDirectoryURL() / "TempFilter");
    return value;
}

const std::vector<std::string>& CobblemereConstants::sqlScriptFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>{"sql"};
    return value;
}

const std::string& CobblemereConstants::sqlScriptTypeIdentifier() {
    static const std::string& value = *new std::string("com.lumenfold.cobblemere.sqlscript");
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>{"db", "db3", "sqlite", "sqlite3"};
    return value;
}

const std::string& CobblemereConstants::databaseTypeIdentifier() {
    static const std::string& value = *new std::string("com.lumenfold.cobblemere.db");
    return value;
}

const std::vector<std::string>& CobblemereConstants::journalFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(withSuffix(databaseFileExtensions(), "-journal"));
    return value;
}

const std::string& CobblemereConstants::journalTypeIdentifier() {
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-journal");
    return value;
}

const std::vector<std::string>& CobblemereConstants::walFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(withSuffix(databaseFileExtensions(), "-wal"));
    return value;
}

const std::string& CobblemereConstants::walTypeIdentifier() {
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-wal");
    return value;
}

const std::vector<std::string>& CobblemereConstants::shmFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(withSuffix(databaseFileExtensions(), "-shm"));
    return value;
}

const std::string& CobblemereConstants::shmTypeIdentifier() {
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-shm");
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseTypeIdentifiers() {
    static const std::vector<std::string>& value = *new std::vector<std::string>{databaseTypeIdentifier(), journalTypeIdentifier(),
                                                walTypeIdentifier(), shmTypeIdentifier()};
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseAndFolderTypeIdentifiers() {
    static const std::vector<std::string>& value = *new std::vector<std::string>([] {
        auto list = databaseTypeIdentifiers();
        list.push_back(folderTypeIdentifier());
        return list;
    }());
    return value;
}

const std::vector<std::string>& CobblemereConstants::filterFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>{"cmfilter"};
    return value;
}

const std::string& CobblemereConstants::filterTypeIdentifier() {
    static const std::string& value = *new std::string("com.lumenfold.cobblemere.filter");
    return value;
}

const std::string& CobblemereConstants::appGroupSuiteName() {
    static const std::string& value = *new std::string("group.com.lumenfold.Cobblemere-iOS");
    return value;
}

const std::string& CobblemereConstants::bundleName() {
    static const std::string& value = *new std::string("Cobblemere");
    return value;
}

const std::string& CobblemereConstants::bundleIdentifier() {
    static const std::string& value = *new std::string("com.lumenfold.Cobblemere-iOS");
    return value;
}

const std::string& CobblemereConstants::webServerName() {
    static const std::string& value = *new std::string(bundleName() + " Web Server");
    return value;
}

const std::string& CobblemereConstants::folderTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::folderType);
    return value;
}

const std::string& CobblemereConstants::contentTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::contentType);
    return value;
}

const std::string& CobblemereConstants::imageTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::imageType);
    return value;
}

const std::string& CobblemereConstants::textTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::textType);
    return value;
}

const std::string& CobblemereConstants::itemTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::itemType);
    return value;
}

const std::string& CobblemereConstants::sourceCodeTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::sourceCodeType);
    return value;
}

const std::string& CobblemereConstants::commaSeparatedTextTypeIdentifier() {
    static const std::string& value = *new std::string(TypeRegistry::commaSeparatedTextType);
    return value;
}

}  // namespace cobblemere
