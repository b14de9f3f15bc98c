#pragma once

namespace cobblemere {

class TableView;

// How a list's rows are opened from the keyboard. By default every list that allows a single
// selection (and is not being edited) lets the arrows, paging and type-ahead only move the
// current row; Return, Enter or Space opens it, once: the delegate hears didSelectRow (as a click
// tells it) and then didActivateRow. A click picks and opens a row as it always did. A list may
// turn this off to hear every key's selection change as its own choice.
//
// The row already chosen is not chosen again: a second click on it tells the delegate nothing,
// and Return, Enter or Space only activate it (didActivateRow), so what the row opened stays as
// the person left it. A list whose rows open what the person may have closed since (a picker, a
// fresh list) asks to hear such a choice again as didSelectRow.
class TableViewRowOpening {
public:
    static void setOpensOnReturn(TableView& table, bool opens);
    static bool opensOnReturn(const TableView& table);
    static void setChoosesChosenRowAgain(TableView& table, bool chooses);
    static bool choosesChosenRowAgain(const TableView& table);
};

}  // namespace cobblemere
