#pragma once

#include <QPointer>
#include <string>

#include "editor/ui/CMQueryTextViewTableViewCell.h"
#include "settings/ui/SettingPreferenceTableViewController.h"

namespace cobblemere {

// "Format Query": the formatter's five preferences and a read-only preview of a fixed sample
// formatted with them, following every change.
class SettingFormatQueryTableViewController : public SettingPreferenceTableViewController {
    Q_OBJECT
public:
    static const std::string previewSampleSQL;

    explicit SettingFormatQueryTableViewController(QObject* parent = nullptr);

    const std::string& previewSQL() const { return previewSQL_; }
    CMQueryTextViewTableViewCell* previewCell() const { return previewCell_; }

protected:
    // The rows, then the "Preview" of the formatted sample, 160 high, below them.
    QWidget* loadView() override;
    void viewDidLoad() override;
    void preferenceDidChange(const std::string& key) override;

private:
    void refreshPreview();

    std::string previewSQL_;
    QPointer<CMQueryTextViewTableViewCell> previewCell_;
};

}  // namespace cobblemere
