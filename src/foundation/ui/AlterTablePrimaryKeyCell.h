/*
 * Declares one row that holds the controls for a field's part in the primary key. The row creates
 * its child widgets, and the accessors hand out plain pointers through which the owner sets states
 * and texts. User actions travel out as signals, and the conflict clause alone is kept as a string
 * beside its button.
 */
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>

namespace cobblemere {

// The field editor's primary-key row: membership, AUTOINCREMENT, sort order, the key's
// conflict clause and the field's position in the key.
class AlterTablePrimaryKeyCell : public QWidget {
    Q_OBJECT
public:
    explicit AlterTablePrimaryKeyCell(QWidget* parent = nullptr);

    QLabel* primaryKeyTitleLabel() const { return primaryKeyTitleLabel_; }
    QCheckBox* primaryKeyEnableSwitch() const { return primaryKeyEnableSwitch_; }
    QLabel* autoIncrementTitleLabel() const { return autoIncrementTitleLabel_; }
    QCheckBox* autoIncrementEnableSwitch() const { return autoIncrementEnableSwitch_; }
    QLabel* sortTitleLabel() const { return sortTitleLabel_; }
    QPushButton* sortButton() const { return sortButton_; }
    QLabel* onConflictTitleLabel() const { return onConflictTitleLabel_; }
    QPushButton* onConflictButton() const { return onConflictButton_; }
    QLabel* sequenceNumberTitleLabel() const { return sequenceNumberTitleLabel_; }
    QLabel* sequenceNumber() const { return sequenceNumber_; }

    // Never empty: the empty clause reads and shows as "DEFAULT".
    const std::string& onConflict() const { return onConflict_; }
    // Text set directly on the button does not reach onConflict(), so change the clause here.
    void setOnConflict(const std::string& clause);

signals:
    // The box has already changed when a switch signal arrives, so isChecked() on the passed
    // control gives the new state.
    void primaryKeySwitchValueChanged(QCheckBox* control);
    void autoIncrementSwitchValueChanged(QCheckBox* control);
    // A press changes neither the button's text nor the stored clause; the listener has to set the
    // outcome.
    void sortButtonPressed(QPushButton* button);
    void onConflictButtonPressed(QPushButton* button);

private:
    // The widgets are children of the row and live as long as it does.
    QLabel* primaryKeyTitleLabel_;
    QCheckBox* primaryKeyEnableSwitch_;
    QLabel* autoIncrementTitleLabel_;
    QCheckBox* autoIncrementEnableSwitch_;
    QLabel* sortTitleLabel_;
    QPushButton* sortButton_;
    QLabel* onConflictTitleLabel_;
    QPushButton* onConflictButton_;
    QLabel* sequenceNumberTitleLabel_;
    QLabel* sequenceNumber_;
    std::string onConflict_;
};

}  // namespace cobblemere
