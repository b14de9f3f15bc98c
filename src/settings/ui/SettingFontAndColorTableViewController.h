#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "foundation/preferences/CMTextAppearance.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TableViewController.h"

class QToolButton;

namespace cobblemere {

// The editor themes: a check mark on the theme chosen for the current light or dark look,
// a click chooses another, Add stores a copy of the chosen theme, the context menu and the
// Delete key remove the user's own themes, and each row's edit button opens the theme editor.
class SettingFontAndColorTableViewController : public TableViewController {
    Q_OBJECT
public:
    struct CellItem {
        std::string themeName;
        bool isSelected = false;
    };

    explicit SettingFontAndColorTableViewController(QObject* parent = nullptr);
    ~SettingFontAndColorTableViewController() override;

    const std::vector<CellItem>& items() const { return items_; }
    // Rebuilds the rows from the preferences.
    void reloadThemes();
    void addTheme();
    // Asks before removing the row's theme.
    void deleteTheme(int row);
    void openEditor(int row);
    // The edit button of a row, once shown.
    QToolButton* editButton(int row) const;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForHeader(TableView&, int section) override;
    bool canEditRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView& table, IndexPath indexPath) override;
    void didActivateRow(TableView& table, IndexPath indexPath) override;
    std::vector<ContextAction> contextActions(TableView& table, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installEditButtons();
    void scheduleReload();
    void removeTheme(const std::string& name, const std::string& fallbackName);

    std::vector<CellItem> items_;
    std::vector<QPointer<QToolButton>> editButtons_;
    QPointer<QWidget> tree_;
    QPointer<QWidget> treeViewport_;
    std::vector<ObserverToken> observers_;
    bool reloadScheduled_ = false;
};

}  // namespace cobblemere
