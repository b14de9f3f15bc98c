#pragma once

#include <QLabel>

#include "database/SQLiteValue.h"

namespace cobblemere {

// A label that carries the value it stands for, for layouts that show values in labels.
class SpreadsheetLabel : public QLabel {
public:
    using QLabel::QLabel;

    SQLiteValue element;  // NULL until set
};

}  // namespace cobblemere
