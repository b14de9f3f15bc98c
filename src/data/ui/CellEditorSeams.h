#pragma once

#include <string>

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

class ViewController;

// Opens the editor through the application's route; without one, says the tool is not available.
void presentCellTextEditor(ViewController& from, CellTextEditorRequest request);
void presentCellHexEditor(ViewController& from, CellHexEditorRequest request);

// Whether a text holds a character of the newline set (LF, VT, FF, CR, NEL, U+2028, U+2029):
// such a text opens in the text editor rather than in the cell's one-line field.
bool containsLineBreak(const std::string& text);

}  // namespace cobblemere
