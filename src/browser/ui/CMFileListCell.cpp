/*
 * Works out what one list row shows from the facts already gathered about its file. configure()
 * derives name, date and size line, icon, status and dimming in one pass and stores them in
 * members. tableViewCell() and applyAppearance() then read those members, so both show what the
 * last configure() left behind. The first supplies the plain content, the second puts colours, the
 * dimmed icon and the tooltip on the tree item.
 */
#include "browser/ui/CMFileListCell.h"

#include <QTreeWidgetItem>
#include <algorithm>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/DispatchQueue.h"
#include "browser/ui/CMFileListIcons.h"
#include "foundation/ByteCountText.h"
#include "platform/ui/TableViewAccessible.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

CMFileListCell::CMFileListCell() : fileItem(CMFileItem::make(fs::path())) {}

// QPointer tracks only QObjects, and the delegate interface is not one, hence the cast across. It
// gives null when the object is gone or does not implement the interface.
CMFileListCellDelegate* CMFileListCell::delegate() const {
    return dynamic_cast<CMFileListCellDelegate*>(delegate_.data());
}

bool CMFileListCell::isFolder() const { return typeIdentifier_ == CobblemereConstants::folderTypeIdentifier(); }

void CMFileListCell::configure() {
    using C = CobblemereConstants;
    const fs::path itemURL = fileItem ? fileItem->fileURL() : fs::path();
    const fs::path shownURL = urlRemovingICloudPlaceholderName(itemURL);
    const auto attribute = fileItem ? fileItem->ubiquitousItemDownloadAttribute() : std::nullopt;
    // An item without a download attribute counts as present, not as waiting for download.
    const bool notDownloaded = attribute && attribute->downloadingStatus == UbiquitousDownloadingStatus::notDownloaded;
    // What the list's loading read: an item whose file system has not answered yet shows its name
    // alone, dimmed, until a reload reads the rest.
    const std::optional<FileDisplayFacts> facts = fileItem ? fileItem->displayFacts() : std::nullopt;

    name_ = shownURL.filename().string();

    std::string dateText;
    std::string sizeText;
    if (facts && facts->attributesRead) {
        dateText = shortDateText(facts->modified);
        sizeText = byteCountText(facts->size, ByteCountStyle::file);
    }

    // Only the companion branches below set this text, so without the reset a cell reused after a
    // "wal" file would keep that word on its next icon.
    iconText_.clear();
    const std::optional<std::string> type = facts ? facts->shownType : std::nullopt;
    typeIdentifier_ = type.value_or("");
    if (!type) {
        kind_ = Kind::none;  // the icon stays as it was
    } else if (*type == C::databaseTypeIdentifier()) {
        iconName_ = "Database_19x26", kind_ = Kind::known;
    } else if (*type == C::folderTypeIdentifier()) {
        iconName_ = "Folder_27x23", kind_ = Kind::known;
    } else if (*type == C::sqlScriptTypeIdentifier()) {
        iconName_ = "Query_24x21", kind_ = Kind::known;
    } else if (*type == C::commaSeparatedTextTypeIdentifier()) {
        iconName_ = "CSV_24x33", kind_ = Kind::known;
    } else if (*type == C::filterTypeIdentifier()) {
        iconName_ = "DataFilter_Fill", kind_ = Kind::known;
    } else if (type->find(C::journalTypeIdentifier()) != std::string::npos) {
        // Companion types are matched by substring, and only after the exact comparisons above
        // have failed.
        iconName_ = "Database_19x26", iconText_ = "journal", kind_ = Kind::companion;
    } else if (type->find(C::walTypeIdentifier()) != std::string::npos) {
        iconName_ = "Database_19x26", iconText_ = "wal", kind_ = Kind::companion;
    } else if (type->find(C::shmTypeIdentifier()) != std::string::npos) {
        iconName_ = "Database_19x26", iconText_ = "shm", kind_ = Kind::companion;
    } else {
        iconName_ = "Document", kind_ = Kind::other;
    }

    // isFolder() reads typeIdentifier_, so the type has to be stored before this point. The single
    // space keeps the row's second line from being empty when there is no date.
    if (!facts || isFolder() || notDownloaded) {
        info_ = dateText.empty() ? " " : dateText;
    } else {
        info_ = dateText + " - " + sizeText;
    }
    downloadStatus_ = attribute ? attribute->description() : std::string();

    linkIndicator_ = facts ? facts->linkIndicator : std::string();

    const std::string itemType = facts ? facts->itemType : std::string();
    // Comes after the type branches because it needs kind_. A companion or unrecognised kind is
    // dimmed even if its type is in allowedUTIs, while a folder stays enabled only if its type is
    // listed there.
    setDisable(!facts || notDownloaded || kind_ == Kind::companion || kind_ == Kind::other ||
               !contains(allowedUTIs, itemType));
}

// Also resets the accessory unless the hide flag is set, so with the flag off a value given to
// setAccessory() lasts only until the next configure().
void CMFileListCell::setDisable(bool disable) {
    disable_ = disable;
    if (!hideDisclosureIndicatorWhenFileItemIsNotFolder) {
        accessory_ = disable ? TableViewCell::Accessory::none : TableViewCell::Accessory::disclosureIndicator;
    }
}

QColor CMFileListCell::nameColor() const {
    return disable_ ? QColor(131, 131, 136) : QColor();  // invalid = the palette's text colour
}

QIcon CMFileListCell::icon() const { return CMFileListIcons::iconWithText(iconName_, iconText_); }

bool CMFileListCell::canPerformAction(const std::string& action) {
    return action == "duplicateFile" || action == "renameFile";
}

void CMFileListCell::duplicateFile() {
    QPointer<QObject> guard = delegate_;
    // The row may be rebuilt before the queue turns, so the request carries what it needs.
    auto copy = std::make_shared<CMFileListCell>(*this);
    // The guard is tested when the block runs, since the delegate may be destroyed while the
    // request waits.
    DispatchQueue::main().async([guard, copy] {
        if (!guard) return;
        if (auto* d = dynamic_cast<CMFileListCellDelegate*>(guard.data())) d->fileListCellDidRequestDuplicate(*copy);
    });
}

void CMFileListCell::renameFile() {
    if (CMFileListCellDelegate* d = delegate()) d->fileListCellDidRequestRename(*this);
}

TableViewCell CMFileListCell::tableViewCell() const {
    TableViewCell cell;
    cell.text = name_ + "\n" + info_;
    cell.detailText = downloadStatus_;
    cell.image = icon();
    cell.accessory = accessory_;
    return cell;
}

// An enabled row gets no icon here; its normal one comes from tableViewCell(), so a row that stops
// being dimmed needs that image set again.
void CMFileListCell::applyAppearance(QTreeWidgetItem* item) const {
    if (!item) return;
    item->setData(0, TableViewAccessible::dimmedRole, disable_);  // read as unavailable too
    if (disable_) {
        const QColor grey = nameColor();
        item->setForeground(0, grey);
        item->setForeground(1, grey);
        // The dimmed icon keeps its shape but not its colour.
        item->setIcon(0, CMFileListIcons::dimmedIcon(iconName_, iconText_));
    } else {
        // A row shown again (its file answered since) loses the grey it had.
        item->setData(0, Qt::ForegroundRole, QVariant());
        item->setData(1, Qt::ForegroundRole, QVariant());
    }
    // An empty indicator clears the tooltip, so a reused tree item does not keep the previous
    // file's.
    if (!linkIndicator_.empty()) {
        item->setToolTip(0, QString::fromStdString(linkIndicator_ == "iDevice" ? "On this device" : "Linked item"));
    } else {
        item->setData(0, Qt::ToolTipRole, QVariant());
    }
}

std::string CMFileListCell::description() const { return "<CMFileListCell>" + name_; }

}  // namespace cobblemere
