#pragma once

#include <QLabel>
#include <QPointer>

#include "platform/ui/ViewController.h"

namespace cobblemere {

// The detail column's placeholder until the sidebar opens something: the database's name.
class DatabaseTitleViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Database Title View Controller";

    explicit DatabaseTitleViewController(QObject* parent = nullptr);

    QLabel* databaseNameLabel() { return (view(), label_.data()); }
    // Fills the label with the display name of the window's database.
    void updateDatabaseName();

protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

private:
    QPointer<QLabel> label_;
};

}  // namespace cobblemere
