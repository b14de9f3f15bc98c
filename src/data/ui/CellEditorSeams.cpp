/*
 * Hands requests for the cell editors to the application's routes, with an alert when a route is
 * not set, and detects texts of more than one line.
 */
#include "data/ui/CellEditorSeams.h"

#include "platform/ui/ViewController.h"

namespace cobblemere {

void presentCellTextEditor(ViewController& from, CellTextEditorRequest request) {
    if (appRoutes().cellTextEditor) {
        appRoutes().cellTextEditor(from, std::move(request));
    } else {
        from.showAlert(localizedToolNotAvailable());
    }
}

void presentCellHexEditor(ViewController& from, CellHexEditorRequest request) {
    if (appRoutes().cellHexEditor) {
        appRoutes().cellHexEditor(from, std::move(request));
    } else {
        from.showAlert(localizedToolNotAvailable());
    }
}

bool containsLineBreak(const std::string& text) {
    if (text.find_first_of("\n\r\v\f") != std::string::npos) return true;
    // These three take several bytes in UTF-8, so each is searched for as a whole sequence; the
    // byte 0x85 alone also occurs in other characters.
    return text.find("\xC2\x85") != std::string::npos || text.find("\xE2\x80\xA8") != std::string::npos ||
           text.find("\xE2\x80\xA9") != std::string::npos;
}

}  // namespace cobblemere
