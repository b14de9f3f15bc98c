/*
 * Turns bytes, text or an existing file into a temporary file that a preview can show.
 * makeQuickLookPreviewItem comes first and only picks a unique path, asking the data for its
 * extension. writePreviewFile then fills that path through the data's own write.
 * removePreviewItemFile deletes a single file, and removeQuickLookPreviewFolder clears the whole
 * folder of this process.
 */
#include "browser/PreviewData.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "browser/FileTypeSignature.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/AtomicFileWriter.h"
#include "platform/LocalizedString.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

namespace {

// Fills 16 bytes from two 64-bit random numbers, low byte first, and prints them as upper-case hex
// in the 8-4-4-4-12 grouping. The generator is one per thread, so no lock is needed.
std::string newUUIDString() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        auto value = generator();
        for (int j = 0; j < 8; ++j) b[i + j] = static_cast<unsigned char>(value >> (8 * j));
    }
    // Only the high bits are fixed and the rest stay random: 0xA7 becomes 0x47 here, and 0xE5
    // becomes 0xA5 in the variant byte below.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
    // 32 hex digits, 4 hyphens and the closing NUL.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// Returns the extension without its dot: "a.csv" gives "csv", while "a." and ".profile" give "". A
// folder has none even when its name contains a dot.
std::string extensionOf(const std::filesystem::path& url) {
    if (urlIsDirectory(url)) return {};
    auto extension = url.extension().string();
    return extension.empty() ? std::string() : extension.substr(1);
}

// Goes from extension to type identifier to declaration. A miss at either step gives "", which
// callers treat as no description.
std::string typeDescription(const std::string& extension) {
    if (extension.empty()) return {};
    auto identifier = TypeRegistry::shared().preferredIdentifierForExtension(extension);
    if (!identifier) return {};
    const auto* declaration = TypeRegistry::shared().declaration(*identifier);
    return declaration ? declaration->description : std::string();
}

// Writes beside the target and renames over it, so a viewer never sees half a file.
bool writeFileAtomically(const std::filesystem::path& url, std::string_view bytes, std::string& error) {
    // Each step runs only if the one before it succeeded, so a failed write never reaches commit.
    AtomicFileWriter writer(url);
    if (writer.open() && writer.write(bytes) && writer.commit()) return true;
    error = localizedFormat("The file “%@” couldn’t be saved.", {url.filename().string()}) + " " +
            std::strerror(writer.errorCode());
    return false;
}

}  // namespace

std::string BytesPreviewData::fileTypeExtension() const { return FileTypeSignature::fileExtensionOf(bytes_); }

bool BytesPreviewData::write(const std::filesystem::path& url, std::string& error) const {
    return writeFileAtomically(url, bytes_, error);
}

std::string TextPreviewData::fileTypeExtension() const { return sniffTextFileExtension(text_); }

bool TextPreviewData::write(const std::filesystem::path& url, std::string& error) const {
    return writeFileAtomically(url, text_, error);
}

std::string FilePreviewData::fileTypeExtension() const { return extensionOf(url_); }

bool FilePreviewData::write(const std::filesystem::path& url, std::string& error) const {
    std::error_code code;
    // No overwrite option is given, so copying a file onto an existing one fails. writePreviewFile
    // clears the target beforehand. The recursive option lets a folder be copied with its
    // contents.
    std::filesystem::copy(url_, url, std::filesystem::copy_options::recursive, code);
    if (code) error = code.message();
    return !code;
}

bool ConcreateQuickLookPreviewData::write(const std::filesystem::path& url, std::string& error) const {
    if (!content_) {
        error = "no content";
        return false;
    }
    return content_->write(url, error);
}

CMQLPreviewItem::CMQLPreviewItem(std::optional<std::filesystem::path> url) : previewItemURL(std::move(url)) {
    // The description is worked out once, from the URL given here. Assigning previewItemURL later
    // changes what hasPathExtension answers, but not the title.
    if (previewItemURL) typeDescription_ = typeDescription(extensionOf(*previewItemURL));
    previewItemTitle = typeDescription_;
}

bool CMQLPreviewItem::hasPathExtension() const { return previewItemURL && !extensionOf(*previewItemURL).empty(); }

std::string CMQLPreviewItem::displayTitle() const {
    auto title = localizedString("Preview");
    if (!typeDescription_.empty()) title += " (" + typeDescription_ + ")";
    return title;
}

std::filesystem::path quickLookPreviewFolder() {
    // The process id separates running instances: process 4711 uses "process-4711".
    return CobblemereConstants::quickLookDirectoryURL() / ("process-" + std::to_string(::getpid()));
}

void removeQuickLookPreviewFolder() {
    std::error_code ignored;
    removeItemIfExists(quickLookPreviewFolder(), ignored);
}

CMQLPreviewItem makeQuickLookPreviewItem(const QuickLookPreviewData& data) {
    auto folder = quickLookPreviewFolder();
    std::error_code ignored;  // a folder that cannot be made shows up as a failed write
    std::filesystem::create_directories(folder, ignored);
    // Applies to the shared parent folder, not the one of this process: only its owner may list or
    // enter it. It must follow create_directories, which may be what creates the parent.
    std::filesystem::permissions(CobblemereConstants::quickLookDirectoryURL(), std::filesystem::perms::owner_all,
                                 ignored);
    auto url = folder / newUUIDString();
    auto extension = data.fileTypeExtension();
    // += extends the file name itself, where /= would add a further path component.
    if (!extension.empty()) url += "." + extension;
    return CMQLPreviewItem(url);
}

void removePreviewItemFile(const CMQLPreviewItem& item) {
    if (!item.previewItemURL) return;
    std::error_code ignored;
    std::filesystem::remove(*item.previewItemURL, ignored);
}

bool writePreviewFile(const CMQLPreviewItem& item, const QuickLookPreviewData& data, std::string& error) {
    if (!item.previewItemURL) return true;
    std::error_code code;
    // The old file has to go first because not every writer replaces one. If it cannot be removed,
    // nothing is written and the reason is returned.
    if (!removeItemIfExists(*item.previewItemURL, code)) {
        error = code.message();
        return false;
    }
    return data.write(*item.previewItemURL, error);
}

}  // namespace cobblemere
