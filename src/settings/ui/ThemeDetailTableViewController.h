#pragma once

#include <QColorDialog>
#include <QComboBox>
#include <QPointer>
#include <optional>
#include <string>

#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/ui/CMLabelNumericTextFieldTableViewCell.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TableViewController.h"
#include "settings/ui/ThemeDetailCells.h"

namespace cobblemere {

// Edits one editor theme: the five syntax colours, the background, the font face and size and,
// for the user's own themes, the name. Every change is stored at once and announced, so open
// SQL editors re-colour while the user edits; "Reset" gives a built-in theme its own values back.
class ThemeDetailTableViewController : public TableViewController, public CMLabelNumericTextFieldTableViewCellDelegate {
    Q_OBJECT
public:
    explicit ThemeDetailTableViewController(CMTextAppearance textAppearance, QObject* parent = nullptr);
    ~ThemeDetailTableViewController() override;

    const CMTextAppearance& textAppearance() const { return textAppearance_; }
    bool isBuiltIn() const;

    // The shown rows.
    ThemeDetailColorCellContentView* colorCell(IndexPath indexPath) const;
    QComboBox* fontField() const { return fontField_; }
    CMLabelNumericTextFieldTableViewCell* fontSizeCell() const { return fontSizeCell_; }
    ThemeDetailNameCellContentView* nameCell() const { return nameCell_; }
    // The open colour picker and the row it picks for.
    QColorDialog* colorPicker() const { return colorPicker_; }

    // Sets one colour (rows of sections 0 and 1), then stores and announces the theme.
    void setColor(const CMColor& color, IndexPath indexPath);
    void setFontName(const std::string& name);
    void fontSizeDidChange(int size);
    void themeNameDidChange(const std::string& name);
    void resetTheme();

    int numberOfSections(TableView&) override { return 4; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    void didSelectRow(TableView& table, IndexPath indexPath) override;

    void numericCellTextChanged(CMLabelNumericTextFieldTableViewCell&, QLineEdit&) override {}
    void numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell, CMStepper& stepper) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    ThemeDetailCellItem itemFor(IndexPath indexPath) const;
    void installRowWidgets();
    void reloadItems();
    void openColorPicker(IndexPath indexPath);
    void commitFontSizeField();
    void saveAndAnnounce();

    CMTextAppearance textAppearance_;
    QPointer<ThemeDetailColorCellContentView> colorCells_[6];
    QPointer<QComboBox> fontField_;
    QPointer<CMLabelNumericTextFieldTableViewCell> fontSizeCell_;
    QPointer<ThemeDetailNameCellContentView> nameCell_;
    QPointer<QColorDialog> colorPicker_;
    std::optional<IndexPath> pickingIndexPath_;
    ObserverToken didUpdateObserver_;
    ObserverToken nameDidChangeObserver_;
};

}  // namespace cobblemere
