#pragma once

namespace cobblemere {

class TableView;

// How a list's rows are opened from the keyboard. By default every list that allows a single
// selection (and is not being edited) lets the arrows, paging and type-ahead only move the
// current row; Return, Enter or Space opens it, once: the delegate hears didSelectRow (as a click
// tells it) and then didActivateRow. A click picks and opens a row as it always did. A list may
// turn this off to hear every key's selection change as its own choice.
class TableViewRowOpening {
public:
    static void setOpensOnReturn(TableView& table, bool opens);
    static bool opensOnReturn(const TableView& table);
};

}  // namespace cobblemere
