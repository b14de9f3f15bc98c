#pragma once

namespace cobblemere {

class TableView;

// For lists whose rows open something when chosen (the sidebar, the browser's lists): the keys
// only move the selection, which the delegate hears of once Return, Enter or Space opens the
// current row, or a click picks the row; the delegate's didSelectRow is what opens. Off by
// default.
class TableViewRowOpening {
public:
    static void setOpensOnReturn(TableView& table, bool opens);
    static bool opensOnReturn(const TableView& table);
};

}  // namespace cobblemere
