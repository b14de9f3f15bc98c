/*
 * Fills the about row from Qt's application-wide icon, name and version. They are read once,
 * during construction, so they must be set before the cell is made; later changes do not show.
 */
#include "foundation/ui/AboutInfoCell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/LocalizedString.h"

namespace cobblemere {

AboutInfoCell::AboutInfoCell(QWidget* parent)
    : QWidget(parent),
      iconImageView_(new CMRoundedImageView(10, this)),
      titleLabel_(new QLabel(this)),
      versionLabel_(new QLabel(this)) {
    iconImageView_->setFixedSize(60, 60);
    iconImageView_->setImage(QGuiApplication::windowIcon().pixmap(60, 60));
    titleLabel_->setText(QCoreApplication::applicationName());
    // An application version of 2.1 fills the placeholder to give "Version 2.1", or its
    // translation.
    versionLabel_->setText(
        QString::fromStdString(localizedFormat("Version %@", {QCoreApplication::applicationVersion().toStdString()})));
    versionLabel_->setForegroundRole(QPalette::PlaceholderText);
    auto* texts = new QVBoxLayout();
    texts->addWidget(titleLabel_);
    texts->addWidget(versionLabel_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(iconImageView_, 0, Qt::AlignVCenter);
    // The stretch gives the texts all the width the icon leaves.
    layout->addLayout(texts, 1);
}

}  // namespace cobblemere
