#pragma once

#include <QPushButton>
#include <QWidget>
#include <string>

namespace cobblemere {

// A form row that is one action: its title centred in the accent colour across the whole row
// ("Copy to Clipboard", "Export to File", "Import", "Diff").
//
// Use: make one per action row, set its title, connect `pressed` and put it into the row with
// TableView::setCellWidget. A click, or Space or Return while it has focus, emits `pressed`
// once; the row's own selection is not involved, so the screen does not need didSelectRow for
// it. Disable the cell (QWidget::setEnabled) while its action runs, so that it cannot start twice.
// The title is also the accessible name of the button a person clicks.
class DataExportButtonCell : public QWidget {
    Q_OBJECT
public:
    explicit DataExportButtonCell(const std::string& title = {}, QWidget* parent = nullptr);

    std::string title() const;
    void setTitle(const std::string& title);
    // The shown button that carries the title.
    QPushButton* label() const { return label_; }
    // The span of the title's text across the row's height, in the cell's coordinates: what a
    // menu opened by this row hangs from.
    QRect titleRect() const;

signals:
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* label_;
};

}  // namespace cobblemere
