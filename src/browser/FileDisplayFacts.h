#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class CMFileItem;

// What a list row shows of a file: read where the list is loaded, so that showing a row never
// looks at the disk and the window's thread never waits on a share that stopped answering.
struct FileDisplayFacts {
    std::filesystem::path url;    // the item's URL they were read for
    bool attributesRead = false;  // the status call answered: modified and size are known
    std::time_t modified = 0;
    std::uint64_t size = 0;    // of a regular file; 0 for anything else
    bool isDirectory = false;  // links followed
    // The type of the name shown (a cloud placeholder's name removed), none when nothing is there
    // and no rule matched; the type of the item's own URL, empty for none.
    std::optional<std::string> shownType;
    std::string itemType;
    // Empty inside the documents folder, "iDevice" in the app-group container, else
    // "FileLinkIndicator".
    std::string linkIndicator;
    // Which look read them, in the order looks began (0: none).
    std::uint64_t look = 0;

    // Reads them now, waiting for the file system as long as it takes.
    static FileDisplayFacts read(const std::filesystem::path& url);
    // A number for a look that begins now: later looks get larger ones.
    static std::uint64_t nextLook();
};

// Reads each item's facts and hands them to the item (CMFileItem::setDisplayFacts): those on
// local file systems first, on the calling thread; those on a share (told by the mount table)
// off it, waiting for each at most `patience` from the moment its look began; once a look runs
// over, the rest are looked at side by side, so the whole waits about twice the patience at
// most. An item whose path is still being looked at (an earlier look that hangs on
// a share) is not looked at again: that look's facts reach it when it returns. A look that returns
// after the wait ended still hands its facts over and tells the item's row
// (CMFileItem::displayFactsDidArrive). Per item: whether it holds, when this returns, facts of a
// look begun since the call began.
std::vector<bool> gatherDisplayFacts(const std::vector<std::shared_ptr<CMFileItem>>& items,
                                     std::chrono::milliseconds patience);
std::vector<bool> gatherDisplayFacts(const std::vector<std::shared_ptr<CMFileItem>>& items);

// How many looks are queued or run now, waited for or not, until their facts are handed over and
// their rows told (tests wait for a look that hung).
std::size_t displayFactLooksUnfinishedForTesting();

}  // namespace cobblemere
