#pragma once

#include <optional>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDropProposal.h"

class QMimeData;

namespace cobblemere {

// Rows dragged out of a table (outside editing mode, where a drag reorders rows instead).
class TableViewDragDelegate {
public:
    virtual ~TableViewDragDelegate() = default;
    // The data a drag of these rows carries (owned by the caller); nullptr: the rows cannot be dragged.
    virtual QMimeData* mimeDataForDrag(TableView& table, const std::vector<IndexPath>& rows) = 0;
};

// What a drop onto a table would do. `destination` is the row under the pointer, if any.
class TableViewDropDelegate {
public:
    virtual ~TableViewDropDelegate() = default;
    virtual bool canHandleDrop(TableView& table, const QMimeData& data) = 0;
    virtual TableViewDropProposal dropProposal(TableView& table, const QMimeData& data,
                                               std::optional<IndexPath> destination) = 0;
    // Called only for a proposal that is not a cancel.
    virtual void performDrop(TableView& table, const QMimeData& data, std::optional<IndexPath> destination,
                             const TableViewDropProposal& proposal) = 0;
};

}  // namespace cobblemere
