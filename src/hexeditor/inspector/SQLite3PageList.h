#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace cobblemere {

// The page-like parts of a log or journal, each made the first time it is reached and kept:
// a list of a million frames costs its count until frames are looked at, and then only the
// frames looked at.
class SQLite3PageList {
public:
    using Pointer = std::unique_ptr<SQLite3PageProtocol>;
    // Makes the part at an index below the count.
    using Maker = std::function<Pointer(std::size_t index)>;

    SQLite3PageList() = default;
    SQLite3PageList(std::size_t count, Maker maker) : count_(count), maker_(std::move(maker)) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The part at index (below size()), made now when it was not yet.
    const Pointer& operator[](std::size_t index) const;
    const Pointer& front() const { return (*this)[0]; }
    const Pointer& back() const { return (*this)[count_ - 1]; }
    // A part made afresh and handed over, not kept: for a pass over every part.
    Pointer makeUnkept(std::size_t index) const { return maker_(index); }
    // How many parts have been made and kept.
    std::size_t madeCount() const { return made_; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Pointer;
        using difference_type = std::ptrdiff_t;
        using pointer = const Pointer*;
        using reference = const Pointer&;
        const_iterator() = default;
        const_iterator(const SQLite3PageList* list, std::size_t index) : list_(list), index_(index) {}
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const SQLite3PageList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

private:
    static constexpr std::size_t chunkSize = 512;
    using Chunk = std::array<Pointer, chunkSize>;
    std::size_t count_ = 0;
    Maker maker_;
    mutable std::vector<std::unique_ptr<Chunk>> chunks_;
    mutable std::size_t made_ = 0;
};

}  // namespace cobblemere
