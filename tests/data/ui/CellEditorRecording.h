#pragma once

#include <vector>

#include "data/ui/CellEditorSeams.h"

namespace cobblemere::testing {

// Records what screens ask of the cell editors instead of opening them.
inline void recordCellEditorRequests(std::vector<CellTextEditorRequest>& text, std::vector<CellHexEditorRequest>& hex) {
    setCellTextEditorPresenter([&text](ViewController&, CellTextEditorRequest request) { text.push_back(std::move(request)); });
    setCellHexEditorPresenter([&hex](ViewController&, CellHexEditorRequest request) { hex.push_back(std::move(request)); });
}

// Puts the real cell editors back.
inline void stopRecordingCellEditorRequests() {
    setCellTextEditorPresenter({});
    setCellHexEditorPresenter({});
}

}  // namespace cobblemere::testing
