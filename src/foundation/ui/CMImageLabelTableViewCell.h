/*
 * Declares a display row that adds no signals of its own; the owner sets its image and title
 * through the two accessors.
 */
#pragma once

#include <QLabel>
#include <QWidget>

#include "foundation/ui/CMRoundedImageView.h"

namespace cobblemere {

// An icon with rounded corners (radius 5) beside a title.
class CMImageLabelTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "Image Label Cell";

    explicit CMImageLabelTableViewCell(QWidget* parent = nullptr);

    CMRoundedImageView* iconImageView() const { return iconImageView_; }
    QLabel* titleLabel() const { return titleLabel_; }

private:
    // Both are children of the cell and are deleted with it.
    CMRoundedImageView* iconImageView_;
    QLabel* titleLabel_;
};

}  // namespace cobblemere
