/*
 * Keeps two switches per table as Qt properties on the table itself, so they last as long as it
 * does.
 */
#include "platform/ui/TableViewRowOpening.h"

#include <QVariant>

#include "platform/ui/TableView.h"

namespace cobblemere {

namespace {

constexpr const char* opensOnReturnProperty = "cmOpensRowsOnReturn";
constexpr const char* choosesAgainProperty = "cmChoosesChosenRowAgain";

}  // namespace

void TableViewRowOpening::setOpensOnReturn(TableView& table, bool opens) {
    table.setProperty(opensOnReturnProperty, opens);
}

bool TableViewRowOpening::opensOnReturn(const TableView& table) {
    const QVariant opens = table.property(opensOnReturnProperty);
    // A property never set reads as an invalid QVariant and counts as on; a stored false turns it
    // off.
    return !opens.isValid() || opens.toBool();
}

void TableViewRowOpening::setChoosesChosenRowAgain(TableView& table, bool chooses) {
    table.setProperty(choosesAgainProperty, chooses);
}

bool TableViewRowOpening::choosesChosenRowAgain(const TableView& table) {
    // Here an unset property gives false.
    return table.property(choosesAgainProperty).toBool();
}

}  // namespace cobblemere
