#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class ViewController;

// How a data screen opens one cell's value in the text editor or the hex editor. The editors
// are installed by the modules that own them; until one is installed, opening does nothing.
struct CellTextEditorRequest {
    std::string presetText;
    bool readOnly = true;
    // The new text, or nothing for Set NULL.
    std::function<void(std::optional<std::string>)> save;
};
struct CellHexEditorRequest {
    std::vector<std::uint8_t> presetData;
    bool readOnly = true;
    // The new bytes, or nothing for Set NULL.
    std::function<void(std::optional<std::vector<std::uint8_t>>)> save;
};

using CellTextEditorPresenter = std::function<void(ViewController& from, CellTextEditorRequest request)>;
using CellHexEditorPresenter = std::function<void(ViewController& from, CellHexEditorRequest request)>;

void setCellTextEditorPresenter(CellTextEditorPresenter presenter);
void setCellHexEditorPresenter(CellHexEditorPresenter presenter);

// Pushes the editor on the screen's navigation controller through the installed presenter.
void presentCellTextEditor(ViewController& from, CellTextEditorRequest request);
void presentCellHexEditor(ViewController& from, CellHexEditorRequest request);

// Whether a text holds a character of the newline set (LF, VT, FF, CR, NEL, U+2028, U+2029):
// such a text opens in the text editor rather than in the cell's one-line field.
bool containsLineBreak(const std::string& text);

}  // namespace cobblemere
