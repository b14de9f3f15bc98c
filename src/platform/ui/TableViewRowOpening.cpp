#include "platform/ui/TableViewRowOpening.h"

#include <QVariant>

#include "platform/ui/TableView.h"

namespace cobblemere {

namespace {

constexpr const char* opensOnReturnProperty = "cmOpensRowsOnReturn";

}  // namespace

void TableViewRowOpening::setOpensOnReturn(TableView& table, bool opens) {
    table.setProperty(opensOnReturnProperty, opens);
}

bool TableViewRowOpening::opensOnReturn(const TableView& table) {
    const QVariant opens = table.property(opensOnReturnProperty);
    return !opens.isValid() || opens.toBool();
}

}  // namespace cobblemere
