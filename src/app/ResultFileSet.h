#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFileWriter.h"

namespace cobblemere {

// Writes a set of files into one folder all or nothing: each file is written (and flushed to
// the disk) under a temporary name first, and only when every one is complete do they take
// their names, replacing files of the same names. When anything fails, every file of the set
// is removed and the files it would have replaced are back as they were. Each file is written
// as AtomicFileWriter writes one; this class adds only the set.
class ResultFileSet {
public:
    // Hands the bytes of one file to the sink a piece at a time; false when that failed.
    using Sink = std::function<bool(std::string_view)>;

    explicit ResultFileSet(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Removes what was not committed.
    ~ResultFileSet();
    ResultFileSet(const ResultFileSet&) = delete;
    ResultFileSet& operator=(const ResultFileSet&) = delete;

    // Writes the next file, to be called `name` (a plain file name) in the folder.
    bool add(const std::string& name, const std::function<bool(const Sink&)>& produce);
    // Puts every file in place; false (and nothing changed) when one cannot take its name.
    bool commit();
    // Why the last step failed, as the system says it ("No space left on device").
    const std::string& error() const { return error_; }

private:
    struct Entry {
        AtomicFileWriter writer;
        bool placed = false;
        // Where the replaced file waits until the set is complete: the temporary's name after a
        // swap, or a hidden name of its own where the file system cannot swap; empty for a new
        // name.
        std::filesystem::path replaced;
    };
    bool fail(int code);
    bool place(Entry& entry);
    void rollBack();

    std::filesystem::path folder_;
    std::vector<Entry> entries_;
    std::string error_;
    bool failed_ = false;
    bool committed_ = false;
};

}  // namespace cobblemere
