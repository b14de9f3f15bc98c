/*
 * Shows the database's name, large and centred, while the detail column has nothing else to show.
 * The name is not stored here: updateDatabaseName fetches it through the split controller from the
 * sidebar's URL, on each appearance and whenever the split controller asks.
 */
#include "workspace/ui/DatabaseTitleViewController.h"

#include <QLabel>
#include <QVBoxLayout>

#include "workspace/DatabaseDisplayName.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"

namespace cobblemere {

DatabaseTitleViewController::DatabaseTitleViewController(QObject* parent) : ViewController(parent) {}

QWidget* DatabaseTitleViewController::loadView() {
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    label_ = new QLabel(root);
    label_->setAlignment(Qt::AlignCenter);
    QFont font = label_->font();
    // Scales the platform's own font size, so 10 points become 18.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    label_->setFont(font);
    label_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label_);
    return root;
}

void DatabaseTitleViewController::viewWillAppear() { updateDatabaseName(); }

void DatabaseTitleViewController::updateDatabaseName() {
    // The split controller may call before loadView has made the label; viewWillAppear fills it in
    // later.
    if (!label_) return;
    auto* split = dynamic_cast<DatabaseSplitViewController*>(splitViewController());
    if (!split || !split->primaryViewController()) return;
    label_->setText(QString::fromStdString(databaseDisplayName(split->primaryViewController()->url())));
}

}  // namespace cobblemere
