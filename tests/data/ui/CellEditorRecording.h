#pragma once

#include <vector>

#include "ScopedRoutes.h"
#include "data/ui/CellEditorSeams.h"

namespace cobblemere::testing {

// Records what screens ask of the cell editors instead of opening them (on the test's routes).
inline void recordCellEditorRequests(ScopedRoutes& routes, std::vector<CellTextEditorRequest>& text,
                                     std::vector<CellHexEditorRequest>& hex) {
    routes->cellTextEditor = [&text](ViewController&, CellTextEditorRequest request) {
        text.push_back(std::move(request));
    };
    routes->cellHexEditor = [&hex](ViewController&, CellHexEditorRequest request) {
        hex.push_back(std::move(request));
    };
}

}  // namespace cobblemere::testing
