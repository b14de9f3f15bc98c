/*
 * Looks up a part by index, making it on first access and keeping it in chunks that are allocated
 * on demand.
 */
#include "hexeditor/inspector/SQLite3PageList.h"

#include <stdexcept>

namespace cobblemere {

const SQLite3PageList::Pointer& SQLite3PageList::operator[](std::size_t index) const {
    if (index >= count_) throw std::out_of_range("page list index " + std::to_string(index));
    const std::size_t chunk = index / chunkSize;
    if (chunks_.size() <= chunk) chunks_.resize(chunk + 1);
    // Chunks sit behind pointers, so growing chunks_ does not move slots already handed out by
    // reference.
    if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<Chunk>();
    // Index 1000 falls in chunk 1, slot 488.
    Pointer& slot = (*chunks_[chunk])[index % chunkSize];
    if (!slot) {
        slot = maker_(index);
        ++made_;
    }
    return slot;
}

}  // namespace cobblemere
