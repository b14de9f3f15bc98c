/*
 * Hands out the application's fixed names, type identifiers, file extensions and directory paths
 * as references to values that are built once and then shared. The values are layered: own
 * identifiers extend the registry's prefix, extension lists are looked up by identifier, and
 * subdirectories are appended to the documents or temporary directory. An accessor calls the ones
 * it builds on, so the first use of a derived value also computes its bases, and callers need not
 * keep to an order.
 */
#include "foundation/CobblemereConstants.h"

#include "platform/Folders.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

namespace {

// The application's types and their extensions live in the type registry, the table the desktop's
// MIME package is generated from as well.
std::string ownType(const char* name) { return std::string(TypeRegistry::applicationTypePrefix) + name; }

// The identifier must be declared in the registry, because the result of the lookup is
// dereferenced directly. A new identifier therefore needs its registry entry before an extension
// list is built from it. The list is returned as a copy.
std::vector<std::string> extensionsOf(const std::string& identifier) {
    return TypeRegistry::shared().declaration(identifier)->filenameExtensions;
}

}  // namespace

// Function-local statics: computed once, thread-safe, each on first use, and never destroyed,
// since background work may still read them while the process exits.

const std::vector<std::string>& CobblemereConstants::sidecarFileSuffixes() {
    // SQLite appends these to the complete database file name, extension included: "data.db" goes
    // with "data.db-wal". They are suffixes with a hyphen, not extensions after a point.
    static const std::vector<std::string>& value = *new std::vector<std::string>{"-journal", "-wal", "-shm"};
    return value;
}

const std::filesystem::path& CobblemereConstants::documentsDirectoryURL() {
    // The folder is asked for once, on first use; a change of location while the process runs is
    // not picked up.
    static const std::filesystem::path& value = *new std::filesystem::path(Folders::documents());
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryDirectoryURL() {
    // Base of the four temporary subdirectories below, so whatever the first call returns fixes
    // their location for the whole run.
    static const std::filesystem::path& value = *new std::filesystem::path(Folders::temporary());
    return value;
}

const std::filesystem::path& CobblemereConstants::quickLookDirectoryURL() {
    // The / operator only joins the path; it neither creates the directory nor checks that it
    // exists.
    static const std::filesystem::path& value = *new std::filesystem::path(temporaryDirectoryURL() / "QuickLook");
    return value;
}

const std::filesystem::path& CobblemereConstants::inboxDirectoryURL() {
    // Lies under the documents directory, unlike the temporary inbox below.
    static const std::filesystem::path& value = *new std::filesystem::path(documentsDirectoryURL() / "Inbox");
    return value;
}

const std::filesystem::path& CobblemereConstants::temporaryInboxDirectoryURL() {
    // The parentheses are needed: / binds tighter than +, so without them the suffix would be
    // added to a path, which has no such operator. With the bundle identifier in it, the name
    // differs from that of an application with another identifier sharing the temporary folder.
    static const std::filesystem::path& value =
        *new std::filesystem::path(temporaryDirectoryURL() / (bundleIdentifier() + "-Inbox"));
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
    // Copied from the registry on first use, so later changes to the declaration do not show here.
    // The other extension lists work the same way.
    static const std::vector<std::string>& value =
        *new std::vector<std::string>(extensionsOf(sqlScriptTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::sqlScriptTypeIdentifier() {
    static const std::string& value = *new std::string(ownType("sqlscript"));
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseFileExtensions() {
    static const std::vector<std::string>& value =
        *new std::vector<std::string>(extensionsOf(databaseTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::databaseTypeIdentifier() {
    // The three sidecar identifiers below are built from this one, so changing it renames them
    // too, and their registry entries have to follow.
    static const std::string& value = *new std::string(ownType("db"));
    return value;
}

const std::vector<std::string>& CobblemereConstants::journalFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(extensionsOf(journalTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::journalTypeIdentifier() {
    // The ending repeats the one in sidecarFileSuffixes(), but the two are separate literals: a
    // change to one does not reach the other.
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-journal");
    return value;
}

const std::vector<std::string>& CobblemereConstants::walFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(extensionsOf(walTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::walTypeIdentifier() {
    // Names the write-ahead log, which SQLite keeps beside the database in WAL mode.
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-wal");
    return value;
}

const std::vector<std::string>& CobblemereConstants::shmFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(extensionsOf(shmTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::shmTypeIdentifier() {
    // Names the shared-memory index that SQLite uses together with the write-ahead log.
    static const std::string& value = *new std::string(databaseTypeIdentifier() + "-shm");
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseTypeIdentifiers() {
    // The database type comes first and its sidecars follow. The strings are copied into the list.
    static const std::vector<std::string>& value = *new std::vector<std::string>{
        databaseTypeIdentifier(), journalTypeIdentifier(), walTypeIdentifier(), shmTypeIdentifier()};
    return value;
}

const std::vector<std::string>& CobblemereConstants::databaseAndFolderTypeIdentifiers() {
    // The lambda is called on the spot and runs only for the first caller. auto makes list a copy,
    // so adding the folder type leaves the shared list of four as it is; the result has five
    // entries.
    static const std::vector<std::string>& value = *new std::vector<std::string>([] {
        auto list = databaseTypeIdentifiers();
        list.push_back(folderTypeIdentifier());
        return list;
    }());
    return value;
}

const std::vector<std::string>& CobblemereConstants::filterFileExtensions() {
    static const std::vector<std::string>& value = *new std::vector<std::string>(extensionsOf(filterTypeIdentifier()));
    return value;
}

const std::string& CobblemereConstants::filterTypeIdentifier() {
    static const std::string& value = *new std::string(ownType("filter"));
    return value;
}

const std::string& CobblemereConstants::appGroupSuiteName() {
    // Spells out "group." followed by the text of bundleIdentifier() instead of deriving it, so
    // the two have to be changed together to stay in step.
    static const std::string& value = *new std::string("group.com.lumenfold.Cobblemere-iOS");
    return value;
}

const std::string& CobblemereConstants::bundleName() {
    static const std::string& value = *new std::string("Cobblemere");
    return value;
}

const std::string& CobblemereConstants::bundleIdentifier() {
    // Also part of the temporary inbox directory's name, so a change here moves that directory.
    static const std::string& value = *new std::string("com.lumenfold.Cobblemere-iOS");
    return value;
}

const std::string& CobblemereConstants::webServerName() {
    // Follows bundleName(), so renaming the application renames the server as well.
    static const std::string& value = *new std::string(bundleName() + " Web Server");
    return value;
}

const std::string& CobblemereConstants::folderTypeIdentifier() {
    // This accessor and those after it copy a registry constant into a string, so callers can hold
    // a std::string reference to it for the life of the process, as with the identifiers above.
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
