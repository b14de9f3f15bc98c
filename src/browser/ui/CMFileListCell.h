#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"
#include "platform/ui/TableView.h"

class QTreeWidgetItem;

namespace cobblemere {

class CMFileListCell;

// Receives the Duplicate and Rename commands of a row; the folder screen answers them.
class CMFileListCellDelegate {
public:
    virtual ~CMFileListCellDelegate() = default;
    virtual void fileListCellDidRequestDuplicate(CMFileListCell& cell) = 0;
    virtual void fileListCellDidRequestRename(CMFileListCell& cell) = 0;
};

// One row of a file list: icon (with a companion kind written on it), name, a "date - size"
// line, the download status and a link indicator for items outside the documents folder.
// Items the list cannot open are dimmed. configure() reads what the list's loading gathered of the
// file (the item's display facts), never the disk; the list screens call it when rows are
// reloaded, never while painting.
class CMFileListCell {
public:
    enum class Kind { known, companion, other, none };

    CMFileListCell();

    std::vector<std::string> allowedUTIs;
    CMFileItemPtr fileItem;
    bool hideDisclosureIndicatorWhenFileItemIsNotFolder = false;

    // The delegate is held weakly: a cell whose screen is gone ignores the commands.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    CMFileListCellDelegate* delegate() const;

    // Fills every part from fileItem (its display facts) and allowedUTIs.
    void configure();

    // The parts shown.
    const std::string& iconName() const { return iconName_; }
    const std::string& iconText() const { return iconText_; }
    const std::string& name() const { return name_; }
    const std::string& info() const { return info_; }
    const std::string& downloadStatus() const { return downloadStatus_; }
    const std::string& linkIndicatorName() const { return linkIndicator_; }
    const std::string& typeIdentifier() const { return typeIdentifier_; }  // of the shown URL
    Kind kind() const { return kind_; }
    bool disable() const { return disable_; }
    void setDisable(bool disable);
    bool isFolder() const;
    double contentAlpha() const { return disable_ ? 0.55 : 1.0; }
    QColor nameColor() const;
    TableViewCell::Accessory accessory() const { return accessory_; }
    void setAccessory(TableViewCell::Accessory accessory) { accessory_ = accessory; }
    QIcon icon() const;

    // The edit-menu commands a row offers: Duplicate and Rename only.
    static bool canPerformAction(const std::string& action);
    // Duplicate reaches the delegate on a later turn of the main queue, Rename at once.
    void duplicateFile();
    void renameFile();

    // What the table shows for this cell, and the row styling the table item cannot carry.
    TableViewCell tableViewCell() const;
    void applyAppearance(QTreeWidgetItem* item) const;

    std::string description() const;

private:
    QPointer<QObject> delegate_;
    std::string iconName_;
    std::string iconText_;
    std::string name_;
    std::string info_;
    std::string downloadStatus_;
    std::string linkIndicator_;
    std::string typeIdentifier_;
    Kind kind_ = Kind::none;
    bool disable_ = false;
    TableViewCell::Accessory accessory_ = TableViewCell::Accessory::none;
};

}  // namespace cobblemere
