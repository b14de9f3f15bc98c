#pragma once

namespace cobblemere {

// The answer a table gives while something is dragged over it: what the drop would do, and
// whether it lands between rows or into the row under the pointer.
struct TableViewDropProposal {
    enum class Operation { cancel, copy, move };
    enum class Intent { unspecified, insertAtDestinationIndexPath, insertIntoDestinationIndexPath };

    Operation operation = Operation::cancel;
    Intent intent = Intent::unspecified;

    static const TableViewDropProposal& cancelProposal() {
        static const TableViewDropProposal p{Operation::cancel, Intent::unspecified};
        return p;
    }
    static const TableViewDropProposal& copyProposal() {
        static const TableViewDropProposal p{Operation::copy, Intent::unspecified};
        return p;
    }
    static const TableViewDropProposal& copyIntoDestinationProposal() {
        static const TableViewDropProposal p{Operation::copy, Intent::insertIntoDestinationIndexPath};
        return p;
    }
    static const TableViewDropProposal& moveProposal() {
        static const TableViewDropProposal p{Operation::move, Intent::unspecified};
        return p;
    }
    static const TableViewDropProposal& moveAtDestinationProposal() {
        static const TableViewDropProposal p{Operation::move, Intent::insertAtDestinationIndexPath};
        return p;
    }
    static const TableViewDropProposal& moveIntoDestinationProposal() {
        static const TableViewDropProposal p{Operation::move, Intent::insertIntoDestinationIndexPath};
        return p;
    }

    bool operator==(const TableViewDropProposal&) const = default;
};

}  // namespace cobblemere
