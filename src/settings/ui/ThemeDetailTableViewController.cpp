/*
 * Shows one theme as a four-section table whose rows hold real widgets, and turns each edit into a
 * stored theme. The table rows must exist before installRowWidgets() can put widgets on them, and
 * reloadItems() then fills the widgets from textAppearance_, the one copy that the rows, the
 * picker and the title share. Colour, face and size edits change that copy and pass through
 * saveAndAnnounce(), while renaming and resetting go to ThemeList directly. Notifications that
 * carry this theme's name bring outside changes back into the copy and refresh the rows.
 */
#include "settings/ui/ThemeDetailTableViewController.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "settings/ThemeList.h"

namespace cobblemere {

namespace {

// The order must match both the rows of section 0 and cases 0 to 4 of colorField(), because one
// index serves all three.
constexpr const char* colorTitles[5] = {"Text", "Keyword", "Number", "String", "Comment"};

// Maps a row to its colour slot, or to -1 when the row has no colour. Row {0, 3} gives 3 (String),
// {1, 0} gives 5 (the background) and {2, 0} gives -1.
int colorIndex(IndexPath indexPath) {
    if (indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < 5) return indexPath.row;
    if (indexPath.section == 1 && indexPath.row == 0) return 5;
    return -1;
}

// The pointer leads into `theme` itself, so writing through it edits the theme, and it must not
// outlive it. An index outside 0 to 5, such as the -1 of colorIndex(), gives null.
CMColor* colorField(CMTextAppearance& theme, int index) {
    switch (index) {
    case 0:
        return &theme.textColor;
    case 1:
        return &theme.keywordColor;
    case 2:
        return &theme.numberColor;
    case 3:
        return &theme.stringColor;
    case 4:
        return &theme.commentColor;
    case 5:
        return &theme.backgroundColor;
    default:
        return nullptr;
    }
}

// The installed fixed-width families, with the theme's own face first when this system lacks it
// (it keeps its name; the system's fixed-width font draws it).
QStringList fixedWidthFamilies(const QString& current) {
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        // Private families are ones the system keeps for its own interface, so they are not
        // offered.
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) families << family;
    }
    // This also catches a face that is installed but not fixed-width. reloadItems() relies on
    // `current` being in the list, whatever the system has.
    if (!families.contains(current)) families.prepend(current);
    return families;
}

}  // namespace

ThemeDetailTableViewController::ThemeDetailTableViewController(CMTextAppearance textAppearance, QObject* parent)
    : TableViewController(parent), textAppearance_(std::move(textAppearance)) {
    // The title is read from the member, because the parameter has already been moved from.
    setTitle(textAppearance_.textAppearanceName);
}

// Both observers capture `this`, so they are removed before the object goes. The picker is a child
// of the view; if the view has already deleted it, the QPointer is null and it is not deleted
// twice.
ThemeDetailTableViewController::~ThemeDetailTableViewController() {
    didUpdateObserver_.remove();
    nameDidChangeObserver_.remove();
    if (colorPicker_) delete colorPicker_.data();
}

// Nothing is stored for this: a theme counts as built-in when its name is one that ThemeList does
// not accept. The Reset button and the name row both depend on the answer.
bool ThemeDetailTableViewController::isBuiltIn() const {
    return !ThemeList::isAcceptableName(textAppearance_.textAppearanceName);
}

void ThemeDetailTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    auto& center = NotificationCenter::defaultCenter();
    didUpdateObserver_ =
        center.addObserver(CMTextAppearance::CMTextAppearanceDidUpdateNotification, [this](const Notification& n) {
            auto updated = CMTextAppearance::updatedAppearance(n);
            // Themes are matched by name, so updates of other themes are dropped.
            if (!updated || updated->textAppearanceName != textAppearance_.textAppearanceName) return;
            textAppearance_ = *updated;
            reloadItems();
        });
    nameDidChangeObserver_ =
        center.addObserver(CMTextAppearance::CMTextAppearanceNameDidChangeNotification, [this](const Notification& n) {
            auto names = CMTextAppearance::changedNames(n);
            // The pair holds the old name first and the new one second. Only the name is taken
            // over; colours and font stay as they are here. Without this step later updates under
            // the new name would no longer match.
            if (!names || names->first != textAppearance_.textAppearanceName) return;
            textAppearance_.textAppearanceName = names->second;
            reloadItems();
        });
    if (isBuiltIn()) {
        auto* reset = new BarButtonItem(
            localizedString("Reset"), [this] { resetTheme(); }, this);
        navigationItem().setRightBarButtonItem(reset);
    }
    // The order counts: reloadData() makes the rows, installRowWidgets() puts widgets on them, and
    // reloadItems() fills those widgets.
    tableView()->reloadData();
    installRowWidgets();
    reloadItems();
}

void ThemeDetailTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    // Rows that still have their widget are skipped, so repeating this on each appearance only
    // fills gaps.
    installRowWidgets();
    reloadItems();
}

ThemeDetailColorCellContentView* ThemeDetailTableViewController::colorCell(IndexPath indexPath) const {
    const int index = colorIndex(indexPath);
    // The result is also null while the row's widget has not been installed or after the tree has
    // deleted it.
    return index >= 0 ? colorCells_[index].data() : nullptr;
}

int ThemeDetailTableViewController::numberOfRows(TableView&, int section) {
    switch (section) {
    case 0:
        return 5;
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        // A built-in theme has no name row, so installRowWidgets() finds no item at {3, 0} and
        // leaves nameCell_ null.
        return isBuiltIn() ? 0 : 1;
    default:
        return 0;
    }
}

TableViewCell ThemeDetailTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    // Every row shows its own widget instead of text.
    TableViewCell cell;
    // Only colour rows react to selection, since selecting one opens the picker; the font, size
    // and name rows are used through their own widgets.
    cell.selectable = colorIndex(indexPath) >= 0;
    return cell;
}

std::string ThemeDetailTableViewController::titleForHeader(TableView&, int section) {
    switch (section) {
    case 0:
        return localizedString("Colors");
    case 2:
        return localizedString("Font");
    default:
        return {};
    }
}

// Font and background are filled in for every row, while the title and colour depend on the
// section.
ThemeDetailCellItem ThemeDetailTableViewController::itemFor(IndexPath indexPath) const {
    const CMTextAppearance& t = textAppearance_;
    ThemeDetailCellItem item;
    item.font = t.textFont;
    item.backgroundColor = t.backgroundColor;
    if (const int index = colorIndex(indexPath); index >= 0) {
        item.title = index < 5 ? colorTitles[index] : localizedString("Background");
        // The const_cast only lets colorField() be reused: the colour is copied out and nothing is
        // written. The pointer cannot be null here, as index is 0 to 5.
        item.color = *colorField(const_cast<CMTextAppearance&>(t), index);
        item.isSettingBackgroundItem = index == 5;
    } else if (indexPath.section == 2) {
        item.title = localizedString(indexPath.row == 0 ? "Font" : "Font Size");
    } else if (indexPath.section == 3) {
        item.title = t.textAppearanceName;
    }
    return item;
}

// Can be called repeatedly: a row that is missing or already has a widget is passed over. The tree
// owns the widgets it is given, and the QPointer members become null when it deletes them.
void ThemeDetailTableViewController::installRowWidgets() {
    if (!isViewLoaded()) return;
    TableView* table = tableView();
    QTreeWidget* tree = table->treeWidget();
    for (int index = 0; index < 6; ++index) {
        const IndexPath path = index < 5 ? IndexPath{0, index} : IndexPath{1, 0};
        QTreeWidgetItem* item = table->item(path);
        if (!item || tree->itemWidget(item, 0)) continue;
        auto* cell = new ThemeDetailColorCellContentView();
        // The path is captured by value, because the loop variable is gone by the time a click
        // arrives.
        connect(cell, &ThemeDetailColorCellContentView::clicked, this, [this, path] { openColorPicker(path); });
        item->setFirstColumnSpanned(true);
        tree->setItemWidget(item, 0, cell);
        colorCells_[index] = cell;
    }
    if (QTreeWidgetItem* item = table->item({2, 0}); item && !tree->itemWidget(item, 0)) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 4, 12, 4);
        layout->addWidget(new QLabel(QString::fromStdString(localizedString("Font")), row), 1);
        auto* combo = new QComboBox(row);
        combo->setAccessibleName(QString::fromStdString(localizedString("Font")));
        combo->setMinimumWidth(200);
        layout->addWidget(combo);
        // QComboBox emits activated only for a choice by the user, so setCurrentIndex() in
        // reloadItems() does not come back here as an edit.
        connect(combo, &QComboBox::activated, this,
                [this, combo](int index) { setFontName(combo->itemText(index).toStdString()); });
        item->setFirstColumnSpanned(true);
        tree->setItemWidget(item, 0, row);
        fontField_ = combo;
    }
    if (QTreeWidgetItem* item = table->item({2, 1}); item && !tree->itemWidget(item, 0)) {
        auto* cell = new CMLabelNumericTextFieldTableViewCell();
        // As the delegate, this controller gets the stepper's changes in
        // numericCellStepperChanged(); typed text takes the editingFinished path below.
        cell->delegate = this;
        cell->setTitle(QString::fromStdString(localizedString("Font Size")));
        cell->allowedRange = {ThemeList::minimumFontSize, ThemeList::maximumFontSize};
        cell->stepper()->setMinimumValue(ThemeList::minimumFontSize);
        cell->stepper()->setMaximumValue(ThemeList::maximumFontSize);
        // editingFinished comes on Return or when the field loses focus, so a half-typed size is
        // not stored. Clearing the focus in openColorPicker() commits it the same way.
        connect(cell->numberTextField(), &QLineEdit::editingFinished, this, [this] { commitFontSizeField(); });
        item->setFirstColumnSpanned(true);
        tree->setItemWidget(item, 0, cell);
        fontSizeCell_ = cell;
    }
    if (QTreeWidgetItem* item = table->item({3, 0}); item && !tree->itemWidget(item, 0)) {
        auto* cell = new ThemeDetailNameCellContentView();
        cell->themeNameDidChange = [this](const std::string& name) { themeNameDidChange(name); };
        item->setFirstColumnSpanned(true);
        tree->setItemWidget(item, 0, cell);
        nameCell_ = cell;
    }
}

void ThemeDetailTableViewController::reloadItems() {
    setTitle(textAppearance_.textAppearanceName);
    if (!isViewLoaded()) return;
    for (int index = 0; index < 6; ++index) {
        if (colorCells_[index]) colorCells_[index]->setItem(itemFor(index < 5 ? IndexPath{0, index} : IndexPath{1, 0}));
    }
    if (fontField_) {
        const QString current = QString::fromStdString(textAppearance_.textFont.name);
        // The list is rebuilt only when it is empty or lacks the current face, which spares a walk
        // through all the system's fonts on each refresh.
        if (fontField_->count() == 0 || fontField_->findText(current) < 0) {
            // Clearing and refilling moves the current index by itself; the blocker keeps those
            // passing states from being signalled.
            const QSignalBlocker block(fontField_);
            fontField_->clear();
            fontField_->addItems(fixedWidthFamilies(current));
        }
        fontField_->setCurrentIndex(fontField_->findText(current));
    }
    // A field with focus is left alone, so a refresh caused by some other change does not
    // overwrite what the user is typing.
    if (fontSizeCell_ && !fontSizeCell_->numberTextField()->hasFocus()) {
        // The cast drops a fraction, so a size of 12.5 is shown as 12; the stored size is not
        // changed by that.
        fontSizeCell_->setValue(static_cast<std::int64_t>(textAppearance_.textFont.pointSize));
    }
    if (nameCell_) nameCell_->setName(textAppearance_.textAppearanceName);
}

void ThemeDetailTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // The selection serves as a click, so the row does not stay highlighted.
    table.deselectRow(indexPath);
    if (colorIndex(indexPath) >= 0) openColorPicker(indexPath);
}

void ThemeDetailTableViewController::openColorPicker(IndexPath indexPath) {
    const int index = colorIndex(indexPath);
    if (index < 0) return;
    // Whatever is being typed elsewhere is committed first.
    if (QWidget* focused = view()->focusWidget()) focused->clearFocus();
    // One picker is made on first use and reused for every colour row, so its signals are
    // connected once. pickingIndexPath_ tells the handlers which row they write to.
    if (!colorPicker_) {
        colorPicker_ = new QColorDialog(view());
        colorPicker_->setOption(QColorDialog::ShowAlphaChannel, false);
        // Every step of the picker is applied, so the editors follow the drag.
        connect(colorPicker_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            if (pickingIndexPath_ && color.isValid()) setColor(fromQColor(color), *pickingIndexPath_);
        });
        connect(colorPicker_, &QColorDialog::colorSelected, this, [this](const QColor& color) {
            if (pickingIndexPath_ && color.isValid()) setColor(fromQColor(color), *pickingIndexPath_);
        });
    }
    // setCurrentColor() emits currentColorChanged. Were the old path still set, moving from Text
    // to Comment would write the Comment colour into Text. With the path empty the handlers do
    // nothing, and the new row is set only after the colour has been loaded.
    pickingIndexPath_.reset();
    colorPicker_->setWindowTitle(QString::fromStdString(itemFor(indexPath).title));
    colorPicker_->setCurrentColor(toQColor(*colorField(textAppearance_, index)));
    pickingIndexPath_ = indexPath;
    // show() does not block, so the table stays usable and another row can be chosen while the
    // picker is open.
    colorPicker_->show();
    colorPicker_->raise();
}

void ThemeDetailTableViewController::setColor(const CMColor& color, IndexPath indexPath) {
    CMColor* field = colorField(textAppearance_, colorIndex(indexPath));
    // Rows without a colour give null, and then nothing is changed or stored.
    if (!field) return;
    *field = color;
    saveAndAnnounce();
}

void ThemeDetailTableViewController::setFontName(const std::string& name) {
    // Choosing the current face again neither saves nor announces.
    if (name.empty() || name == textAppearance_.textFont.name) return;
    textAppearance_.textFont.name = name;  // the size stays
    saveAndAnnounce();
}

void ThemeDetailTableViewController::fontSizeDidChange(int size) {
    const double bounded = std::clamp(size, ThemeList::minimumFontSize, ThemeList::maximumFontSize);
    // The comparison uses the bounded size, so a request beyond the limit stores nothing once the
    // limit is reached. It also absorbs a second editingFinished for the same text.
    if (bounded == textAppearance_.textFont.pointSize) return;
    textAppearance_.textFont.pointSize = bounded;  // the face stays
    saveAndAnnounce();
}

void ThemeDetailTableViewController::numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell,
                                                               CMStepper& stepper) {
    const int size = static_cast<int>(stepper.value());
    // The cell is updated here directly, because reloadItems() skips it while its text field has
    // focus.
    cell.setValue(size);
    fontSizeDidChange(size);
}

void ThemeDetailTableViewController::commitFontSizeField() {
    if (!fontSizeCell_) return;
    const int size = ThemeList::parseFontSize(fontSizeCell_->numberTextField()->text().toStdString());
    // The parsed number is written back so that the field shows it even after Return, when it
    // still has focus and reloadItems() would pass it over.
    fontSizeCell_->setValue(size);
    fontSizeDidChange(size);
}

void ThemeDetailTableViewController::themeNameDidChange(const std::string& name) {
    // rename() hands back an error text when it refuses the name. The row then returns to the name
    // still held, and the alert gives the reason.
    if (auto error = ThemeList::rename(Preferences::fontAndColor(), textAppearance_, name)) {
        if (nameCell_) nameCell_->setName(textAppearance_.textAppearanceName);
        showAlert(localizedError(), *error);
        return;
    }
    reloadItems();
}

void ThemeDetailTableViewController::resetTheme() {
    // textAppearance_ is not touched here; reset values can reach it only through the update
    // observer, which then refreshes the rows.
    ThemeList::resetBuiltIn(Preferences::fontAndColor(), textAppearance_.textAppearanceName);
}

// The common last step of setColor(), setFontName() and fontSizeDidChange(), called after
// textAppearance_ holds the new value.
void ThemeDetailTableViewController::saveAndAnnounce() { ThemeList::saveAndPost(textAppearance_); }

}  // namespace cobblemere
