#include "platform/PropertyListFile.h"

#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folders.h"
#include "platform/JSONNesting.h"
#include "platform/LinearJSON.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// What a store file may be: larger files are not read, deeper nesting is not parsed; both are
// set aside like any other unreadable file.
constexpr std::uintmax_t maximumSize = 16u << 20;
constexpr std::size_t maximumNesting = 256;

std::atomic<bool> readOnlyProcess{false};

std::mutex& lockHookMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void()>& lockBusyHook() {
    static auto* hook = new std::function<void()>;
    return *hook;
}

// Who holds a flock on the file (as /proc/locks tells it): its process id, or 0.
long lockHolderId(const struct stat& locked) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where;
        fields >> number >> kind;
        if (kind == "->") continue;  // a waiter, not a holder
        fields >> advisory >> mode >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (kind != "FLOCK" || std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major != ::major(locked.st_dev) || minor != ::minor(locked.st_dev) || inode != locked.st_ino) continue;
        return std::atol(pid.c_str());
    }
    return 0;
}

// "process 1234 (name)" for a holder's id; empty for none.
std::string describeProcess(long pid) {
    if (pid <= 0) return {};
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// Whether the process is stopped (state T or t in /proc/<pid>/stat: a signal or a debugger).
bool processStopped(long pid) {
    if (pid <= 0) return false;
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const auto close = stat.rfind(')');  // the name may hold spaces and parentheses
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'T' || state == 't';
}

PropertyListFile::Signature signatureOf(const struct stat& info) {
    PropertyListFile::Signature signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = static_cast<unsigned long long>(info.st_size);
    signature.modifiedNanoseconds = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return signature;
}

// The first free name among path.corrupt, path.corrupt.1, path.corrupt.2 …
fs::path asideName(const fs::path& path) {
    fs::path candidate = path.string() + ".corrupt";
    for (int n = 1; fs::exists(candidate) && n < 1000; ++n) candidate = path.string() + ".corrupt." + std::to_string(n);
    return candidate;
}

// Reads the whole file into text; what is wrong with it otherwise. Only a regular file of at most
// maximumSize bytes is read: a link to a device, a pipe or an endless file never is.
// `read` receives the identity of the file opened. `failed` tells a file that could not be opened
// or read (no such file at the open, no permission, an I/O error) from one read and found wrong.
std::string readBounded(const fs::path& path, std::string& text, PropertyListFile::Signature& read, bool& failed) {
    failed = false;
    const int fd = fileSystemCalls()->open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        failed = true;
        return std::string("could not be opened: ") + std::strerror(errno);
    }
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        failed = true;
        problem = std::string("could not be read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
    } else if (static_cast<std::uintmax_t>(info.st_size) > maximumSize) {
        problem = "is larger than a settings file can be (" + std::to_string(maximumSize >> 20) + " MB)";
    }
    if (problem.empty()) {
        read = signatureOf(info);
        text.reserve(static_cast<std::size_t>(info.st_size) + 1);  // one allocation, not a doubling
    }
    while (problem.empty()) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            problem = std::string("could not be read: ") + std::strerror(errno);
        } else if (text.size() + static_cast<size_t>(n) > maximumSize) {
            problem = "is larger than a settings file can be (" + std::to_string(maximumSize >> 20) + " MB)";
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return problem;
}

// Where saves go: the file at the end of the links when the path is a link, else the path, so
// that a store linked into another folder stays linked.
fs::path writtenPath(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

}  // namespace

PropertyListFile::PropertyListFile(fs::path path) : path_(std::move(path)) {}

nlohmann::ordered_json PropertyListFile::toJSON(const Contents& contents) {
    // Members are added without a lookup each (which would cost the square of the key count):
    // the values' keys are unique, and only a key both held and unreadable needs finding.
    nlohmann::ordered_json document =
        contents.unreadable.is_object() ? contents.unreadable : nlohmann::ordered_json::object();
    auto& members = document.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(members.size() + contents.values.size());  // the views below stay valid
    std::unordered_map<std::string_view, std::size_t> unreadableAt;
    for (std::size_t index = 0; index < members.size(); ++index)
        unreadableAt.emplace((members.begin() + static_cast<std::ptrdiff_t>(index))->first, index);
    for (const auto& [key, value] : contents.values) {
        auto at = unreadableAt.find(key);
        if (at != unreadableAt.end())
            (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = value.toJSON();
        else
            appendNewMember(document, key, value.toJSON());
    }
    return document;
}

std::optional<PropertyListFile::Contents> PropertyListFile::fromJSON(const nlohmann::ordered_json& document) {
    if (!document.is_object()) return std::nullopt;
    Contents contents;
    for (const auto& [key, item] : document.items()) {
        if (auto value = PropertyValue::fromJSON(item))
            contents.values.insert_or_assign(contents.values.end(), key, std::move(*value));
        else
            appendNewMember(contents.unreadable, key, item);  // a parsed object's keys are unique
    }
    return contents;
}

namespace {

// Where the JSON text begins: past a UTF-8 byte-order mark, which the parser skips too.
std::size_t afterByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    return at;
}

// Past the string that opens at `at` (its quote).
std::size_t skipString(std::string_view text, std::size_t at) {
    for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
    return at + 1;
}

// Past the value that starts at `at`, in a text known to be valid JSON.
std::size_t skipValue(std::string_view text, std::size_t at) {
    if (text[at] == '"') return skipString(text, at);
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' ' &&
               text[at] != '\t' && text[at] != '\n' && text[at] != '\r')
            ++at;
        return at;
    }
    std::size_t depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = skipString(text, at);
            continue;
        }
        ++at;
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) break;
    }
    return at;
}

// The members of a valid JSON object text: each key, unescaped (into `escaped` when written with
// escapes), with its value's text, in the order of the text.
std::vector<std::pair<std::string_view, std::string_view>> topLevelMembers(std::string_view text,
                                                                           std::deque<std::string>& escaped) {
    std::vector<std::pair<std::string_view, std::string_view>> members;
    // No member is shorter than `"":0,`: room for all of them, which costs only what is used.
    members.reserve(text.size() / 5 + 1);
    std::size_t at = skipSpace(text, 0) + 1;  // past the opening brace
    while (true) {
        at = skipSpace(text, at);
        if (at >= text.size() || text[at] == '}') break;
        const std::size_t keyEnd = skipString(text, at);
        const std::string_view quoted = text.substr(at, keyEnd - at);
        std::string_view key = quoted.substr(1, quoted.size() - 2);
        if (key.find('\\') != std::string_view::npos)
            key = escaped.emplace_back(nlohmann::json::parse(quoted).get<std::string>());
        at = skipSpace(text, keyEnd) + 1;  // past the colon
        at = skipSpace(text, at);
        const std::size_t valueEnd = skipValue(text, at);
        members.emplace_back(key, text.substr(at, valueEnd - at));
        at = skipSpace(text, valueEnd);
        if (at < text.size() && text[at] == ',') ++at;
    }
    return members;
}

}  // namespace

std::optional<PropertyValue> PropertyListFile::Members::value(std::string_view key, bool& readable) const {
    readable = true;
    auto end = std::upper_bound(members_.begin(), members_.end(), key,
                                [](std::string_view wanted, const auto& member) { return wanted < member.first; });
    if (end == members_.begin() || std::prev(end)->first != key) return std::nullopt;
    std::optional<PropertyValue> value;
    if (auto document = parseJSONLinearly(std::prev(end)->second, maximumNesting))
        value = PropertyValue::fromJSON(*document);
    readable = value.has_value();
    return value;
}

PropertyListFile::Contents PropertyListFile::Members::contents() const {
    auto document = parseJSONLinearly(text_, maximumNesting);
    auto contents = document ? fromJSON(*document) : std::nullopt;
    return contents ? std::move(*contents) : Contents{};
}

PropertyListFile::LoadResult PropertyListFile::load(WhenUnreadable whenUnreadable, Signature* read,
                                                    bool indexOnly) const {
    LoadResult result;
    std::error_code ec;
    // A link to a file not written yet is missing too: the first save creates its target.
    const fs::path target = writtenPath(path_);
    const bool linkThere = fs::exists(fs::symlink_status(path_, ec));
    const bool notThere = !ec || ec == std::errc::no_such_file_or_directory;
    if (!linkThere && notThere) {
        result.status = LoadStatus::missing;
        return result;
    }
    if (linkThere && !fs::exists(fs::symlink_status(target, ec)) &&
        (!ec || ec == std::errc::no_such_file_or_directory)) {
        result.status = LoadStatus::missing;
        return result;
    }
    std::string text;
    Signature opened;
    bool failed = false;
    std::string problem = readBounded(path_, text, opened, failed);
    if (read) *read = opened;
    if (failed) {
        // Not read, so not known to be bad: another program's rename under way (a file system
        // whose rename is not atomic), a store the user may not read, a failing disk. It stays as
        // it is under its name, and nothing is written over it until a read succeeds.
        result.status = LoadStatus::unreadable;
        result.message = path_.string() + " " + problem + "; it was left as it is";
        return result;
    }
    if (problem.empty()) {
        if (jsonNestsDeeperThan(text, maximumNesting)) {
            problem = "nests its values deeper than " + std::to_string(maximumNesting) + " levels";
        } else if (indexOnly) {
            // Checked whole without building it; the members are found in the text. A UTF-8
            // byte-order mark opens the text as the whole read allows it.
            const std::size_t first = skipSpace(text, afterByteOrderMark(text));
            if (first < text.size() && text[first] == '{' && nlohmann::ordered_json::accept(text)) {
                auto members = std::make_shared<Members>();
                members->text_ = std::move(text);
                members->members_ = topLevelMembers(
                    std::string_view(members->text_).substr(afterByteOrderMark(members->text_)), members->escaped_);
                // By key, then by place, so that a repeated key's last value comes last. A saved
                // store is in key order already.
                auto order = [](const auto& a, const auto& b) {
                    return a.first != b.first ? a.first < b.first : a.second.data() < b.second.data();
                };
                if (!std::is_sorted(members->members_.begin(), members->members_.end(), order))
                    std::sort(members->members_.begin(), members->members_.end(), order);
                result.status = LoadStatus::loaded;
                result.members = std::move(members);
                return result;
            }
            problem = "is not a valid settings file";
        } else {
            if (auto document = parseJSONLinearly(text, maximumNesting)) {
                if (auto contents = fromJSON(*document)) {
                    result.status = LoadStatus::loaded;
                    result.contents = std::move(*contents);
                    return result;
                }
            }
            problem = "is not a valid settings file";
        }
    }
    if (whenUnreadable == WhenUnreadable::leave || isReadOnly()) {
        result.status = LoadStatus::unreadable;
        result.message = path_.string() + " " + problem + "; it was left as it is";
        return result;
    }
    // Keep the bad file for the user and start empty. A link's regular target is what is set
    // aside, beside itself, so the link stays and the next save writes through it; a link to
    // anything else (a device, a pipe, a folder) is set aside itself.
    struct stat info {};
    const bool linkToFile = target != path_ && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const fs::path bad = linkToFile ? target : path_;
    const fs::path aside = asideName(bad);
    if (::rename(bad.c_str(), aside.c_str()) == 0) {
        result.status = LoadStatus::setAside;
        result.message = (bad == path_ ? path_.string() : path_.string() + " (a link to " + bad.string() + ")") + " " +
                         problem + "; kept as " + aside.string();
    } else {
        result.status = LoadStatus::unreadable;
        result.message = path_.string() + " " + problem + " and could not be set aside: " + std::strerror(errno);
    }
    return result;
}

bool PropertyListFile::save(const Contents& contents, std::string& error, Signature* written) const {
    if (isReadOnly()) {
        error = "not saved: " + path_.string() + " is only read by this command";
        return false;
    }
    // Indented for a person to read, unless that passes the size load() reads: a store saved
    // so would be set aside at the next start. Then compact; refused when even that is too large.
    const auto document = toJSON(contents);
    std::string text = document.dump(2) + "\n";
    if (text.size() > maximumSize) text = document.dump() + "\n";
    if (text.size() > maximumSize) {
        error = "cannot save " + path_.string() + ": the settings would be larger than a settings file can be (" +
                std::to_string(maximumSize >> 20) + " MB)";
        return false;
    }
    // A missing folder is made private: it names the user's documents, and anyone who may open it
    // may hold its lock.
    std::error_code ec;
    Folders::createPrivate(writtenPath(path_).parent_path(), ec);
    // A new store file is its owner's only: it names documents and folders of the user's.
    AtomicFileWriter writer(path_, 0600);
    struct stat info {};
    if (!writer.open() || !writer.write(text) || ::fstat(writer.descriptor(), &info) != 0 || !writer.commit()) {
        error = "cannot save " + path_.string() + ": " + writer.error();
        return false;
    }
    // The bytes' last write set the time; keeping owner and mode and the rename leave it. A store
    // is always renamed into place, never written over: a reader sees the old file or the new.
    if (written) *written = signatureOf(info);
    return true;
}

PropertyListFile::Signature PropertyListFile::signature() const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return {};
    return signatureOf(info);
}

PropertyListFile::UpdateLock::UpdateLock(UpdateLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      busy_(other.busy_),
      holderStopped_(other.holderStopped_),
      holder_(std::move(other.holder_)) {}

PropertyListFile::UpdateLock::~UpdateLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

namespace {

// The folder whose flock guards updates of the file at `path`; -1 when there is none yet (the
// save says what is wrong).
int openLockFolder(const fs::path& path) {
    const fs::path folder = writtenPath(path).parent_path();
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

PropertyListFile::UpdateLock PropertyListFile::lockForUpdate() const {
    UpdateLock lock;
    if (isReadOnly()) return lock;
    const int fd = openLockFolder(path_);
    if (fd < 0) return lock;
    lock.fd_ = fd;  // where flock fails otherwise (no locks here), unlocked, as before
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return lock;
}

PropertyListFile::UpdateLock PropertyListFile::tryLockForUpdate() const {
    UpdateLock lock;
    if (isReadOnly()) return lock;
    const int fd = openLockFolder(path_);
    if (fd < 0) return lock;
    int taken;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken == 0 || errno != EWOULDBLOCK) {
        lock.fd_ = fd;  // taken, or no locks here: unlocked, as before
        return lock;
    }
    struct stat identity {};
    const long holder = ::fstat(fd, &identity) == 0 ? lockHolderId(identity) : 0;
    ::close(fd);
    lock.busy_ = true;
    lock.holder_ = holder == ::getpid() ? "another save of this program" : describeProcess(holder);
    lock.holderStopped_ = processStopped(holder);
    std::function<void()> hook;
    {
        std::lock_guard guard(lockHookMutex());
        hook = lockBusyHook();
    }
    if (hook) hook();
    return lock;
}

std::string PropertyListFile::updateLockHolder() const {
    struct stat identity {};
    const fs::path folder = writtenPath(path_).parent_path();
    if (::stat(folder.empty() ? "." : folder.c_str(), &identity) != 0) return {};
    return describeProcess(lockHolderId(identity));
}

void PropertyListFile::useReadOnly() { readOnlyProcess = true; }

bool PropertyListFile::isReadOnly() { return readOnlyProcess; }

void PropertyListFile::setLockBusyHook(std::function<void()> hook) {
    std::lock_guard guard(lockHookMutex());
    lockBusyHook() = std::move(hook);
}

}  // namespace cobblemere
