#include "data/ui/CellEditorSeams.h"

namespace cobblemere {

namespace {
CellTextEditorPresenter& textPresenter() {
    static CellTextEditorPresenter presenter;
    return presenter;
}
CellHexEditorPresenter& hexPresenter() {
    static CellHexEditorPresenter presenter;
    return presenter;
}
}  // namespace

void setCellTextEditorPresenter(CellTextEditorPresenter presenter) { textPresenter() = std::move(presenter); }
void setCellHexEditorPresenter(CellHexEditorPresenter presenter) { hexPresenter() = std::move(presenter); }

void presentCellTextEditor(ViewController& from, CellTextEditorRequest request) {
    if (textPresenter()) textPresenter()(from, std::move(request));
}

void presentCellHexEditor(ViewController& from, CellHexEditorRequest request) {
    if (hexPresenter()) hexPresenter()(from, std::move(request));
}

bool containsLineBreak(const std::string& text) {
    if (text.find_first_of("\n\r\v\f") != std::string::npos) return true;
    return text.find("\xC2\x85") != std::string::npos || text.find("\xE2\x80\xA8") != std::string::npos ||
           text.find("\xE2\x80\xA9") != std::string::npos;
}

}  // namespace cobblemere
