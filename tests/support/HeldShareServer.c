// A folder served at a mount point through FUSE, as a far network share is: every request is held
// a given time before it is answered, and the kernel keeps nothing of it in its caches (every look
// reaches the server). Used by the tests (tests/support/HeldShare.h).
//
//   held-share-server SOURCE MOUNTPOINT CONTROL STATS
//
// CONTROL is read again whenever it changes: a line "hold MS" holds every request MS
// milliseconds, a line "name NAME MS" holds those at a path with a component NAME MS instead, and
// a line "access MS" holds readability checks MS instead, and a line "serial 1" answers one
// request at a time (a server that takes requests in turn).
// STATS is rewritten after every request with the number of requests answered so far, per kind.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// Serves the source folder by passing each file request on to the ordinary system call, after a
// delay taken from the control file. Apart from the release of an open file, every callback first
// goes through hold, which picks up changed settings, sleeps, counts the request and rewrites the
// statistics. The callback then works on the open descriptor in fh, or maps the path under the
// source folder, and returns a negative errno on failure. libfuse runs callbacks on several
// threads, so settings and counters are shared under one mutex. The three paths are set in main
// before serving starts and only read afterwards.
static char source[PATH_MAX];
static char controlPath[PATH_MAX];
static char statsPath[PATH_MAX];

#define MAX_NAMES 16
// The settings of one reading of the control file. name[i] belongs with nameMs[i], and only
// indexes below names are filled.
struct Holds {
    long defaultMs;
    long accessMs;  // -1: as the others
    int serial;
    int names;
    char name[MAX_NAMES][NAME_MAX + 1];
    long nameMs[MAX_NAMES];
};

// Guards holds, the three control file marks below and counts. It is not kept while a request
// sleeps, or requests could not wait side by side.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t inTurn = PTHREAD_MUTEX_INITIALIZER;  // held by the request answered, in turn
static struct Holds holds;
static struct timespec controlChanged;
// No file has a size of -1, so the first comparison fails and the control file is read at least
// once.
static off_t controlSize = -1;
// A file renamed into place has another inode than the one it replaces, which shows the change
// even where time and size are equal.
static ino_t controlInode;

// The order must match kindNames, and KINDS must stay last because it sizes both arrays.
enum Kind { LOOKUP_OR_GETATTR, ACCESS, READLINK, READDIR, OPEN, IO, CHANGE, OTHER, KINDS };
static const char* kindNames[KINDS] = {"getattr", "access", "readlink", "readdir", "open", "io", "change", "other"};
static unsigned long counts[KINDS];

// Reads the control file again when it changed since it was last read.
static void readControl(void) {
    struct stat info;
    // With no control file to look at, the settings read last stay in force.
    if (stat(controlPath, &info) != 0) return;
    pthread_mutex_lock(&lock);
    const int same = info.st_mtim.tv_sec == controlChanged.tv_sec && info.st_mtim.tv_nsec == controlChanged.tv_nsec &&
                     info.st_size == controlSize && info.st_ino == controlInode;
    pthread_mutex_unlock(&lock);
    if (same) return;
    FILE* file = fopen(controlPath, "r");
    if (!file) return;
    // Parsing starts from the defaults, not from the current settings, so a line taken out of the
    // file loses its effect.
    struct Holds read = {0, -1, 0, 0, {{0}}, {0}};
    char line[NAME_MAX + 64];
    while (fgets(line, sizeof line, file)) {
        char name[NAME_MAX + 1];
        long ms;
        // Each format begins with a different word, so a line matches one branch at most; lines
        // that match none are skipped, as are names beyond MAX_NAMES. The width 255 leaves room
        // for the terminator in name.
        if (sscanf(line, "hold %ld", &ms) == 1)
            read.defaultMs = ms;
        else if (sscanf(line, "access %ld", &ms) == 1)
            read.accessMs = ms;
        else if (sscanf(line, "serial %ld", &ms) == 1)
            read.serial = ms != 0;
        else if (sscanf(line, "name %255s %ld", name, &ms) == 2 && read.names < MAX_NAMES) {
            strcpy(read.name[read.names], name);
            read.nameMs[read.names++] = ms;
        }
    }
    fclose(file);
    pthread_mutex_lock(&lock);
    // Replaced in one step under the lock, so a request sees the old settings or the new ones, not
    // a mixture.
    holds = read;
    // These marks come from the stat made before the file was opened. If the file was replaced in
    // between, they differ from the new file's and the next request reads it again.
    controlChanged = info.st_mtim;
    controlSize = info.st_size;
    controlInode = info.st_ino;
    pthread_mutex_unlock(&lock);
}

// Accepts a match only where it fills a whole component. For "log" in "/catalog/log" the first hit
// follows an "a" and is rejected, the second follows a slash and ends the path, so the result is
// 1.
static int hasComponent(const char* path, const char* name) {
    const size_t length = strlen(name);
    for (const char* at = path; (at = strstr(at, name)) != NULL; at += 1) {
        const int starts = at == path || at[-1] == '/';
        const int ends = at[length] == '\0' || at[length] == '/';
        if (starts && ends) return 1;
    }
    return 0;
}

static void writeStats(void) {
    // Eight lines of at most 8 letters, a space, 20 digits and a newline take 240 bytes, so the
    // text fits.
    char text[512];
    int used = 0;
    pthread_mutex_lock(&lock);
    for (int kind = 0; kind < KINDS; ++kind)
        used += snprintf(text + used, sizeof text - (size_t)used, "%s %lu\n", kindNames[kind], counts[kind]);
    pthread_mutex_unlock(&lock);
    // Opened without O_TRUNC, so a reader does not find an existing file emptied before the new
    // text is written.
    const int fd = open(statsPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The cut removes what a longer earlier text left behind, and happens only when the new text
    // was written in full.
    if (pwrite(fd, text, (size_t)used, 0) == used) (void)ftruncate(fd, used);
    close(fd);
}

// Holds the request as long as the control file says, then counts it.
static void hold(const char* path, enum Kind kind) {
    readControl();
    pthread_mutex_lock(&lock);
    long ms = holds.defaultMs;
    // The loop does not stop at a match, so the last matching line wins: with "name a 50" before
    // "name b 200", a request at /a/b waits 200 ms.
    for (int i = 0; i < holds.names; ++i)
        if (hasComponent(path, holds.name[i])) ms = holds.nameMs[i];
    // Takes precedence over a matching name too. Zero is a real setting here, which is why -1
    // stands for unset.
    if (kind == ACCESS && holds.accessMs >= 0) ms = holds.accessMs;
    const int serial = holds.serial;
    pthread_mutex_unlock(&lock);
    // Taken after lock is released, so queued requests do not block the settings. With a hold of
    // 100 ms, three requests arriving together finish waiting after about 100, 200 and 300 ms.
    if (serial) pthread_mutex_lock(&inTurn);
    if (ms > 0) {
        // 1500 ms becomes 1 second and 500000000 nanoseconds; the nanosecond part has to stay
        // below one second.
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        // An interrupted nanosleep stores the time left in wait, so the loop sleeps the remainder,
        // not the whole hold again.
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    if (serial) pthread_mutex_unlock(&inTurn);
    pthread_mutex_lock(&lock);
    // Counted before the system call is made, so requests that then fail are included.
    ++counts[kind];
    pthread_mutex_unlock(&lock);
    writeStats();
}

// FUSE paths begin with a slash, so plain joining works: "/data" and "/a/b" give "/data/a/b". The
// buffer passed in must hold PATH_MAX bytes.
static void real(char* out, const char* path) { snprintf(out, PATH_MAX, "%s%s", source, path); }

// The system call is made as the argument itself, so nothing can change errno in between. Values
// from zero up, such as byte counts, pass unchanged.
static int result(int value) { return value < 0 ? -errno : value; }

static void* heldInit(struct fuse_conn_info* connection, struct fuse_config* config) {
    (void)connection;
    // Passes on the inode numbers of the source files instead of ones made up by libfuse.
    config->use_ino = 1;
    // Zero timeouts make the kernel ask again for names, attributes and missing entries instead of
    // answering from memory.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    return NULL;
}

static int heldGetattr(const char* path, struct stat* info, struct fuse_file_info* file) {
    hold(path, LOOKUP_OR_GETATTR);
    if (file) return result(fstat((int)file->fh, info));
    char at[PATH_MAX];
    real(at, path);
    // lstat describes a symbolic link itself; following it here would hide links from the kernel.
    return result(lstat(at, info));
}

static int heldAccess(const char* path, int mask) {
    hold(path, ACCESS);
    char at[PATH_MAX];
    real(at, path);
    return result(access(at, mask));
}

static int heldReadlink(const char* path, char* buffer, size_t size) {
    hold(path, READLINK);
    char at[PATH_MAX];
    real(at, path);
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t length = readlink(at, buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

static int heldReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* file,
                       enum fuse_readdir_flags flags) {
    (void)offset;
    (void)file;
    (void)flags;
    hold(path, READDIR);
    char at[PATH_MAX];
    real(at, path);
    DIR* dir = opendir(at);
    if (!dir) return -errno;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        // Only the type bits are known here: a directory's d_type of 4 becomes octal 040000.
        info.st_mode = (mode_t)(DTTOIF(entry->d_type));
        // An offset of 0 tells libfuse that the whole listing is given in one pass; a nonzero
        // return means it takes no more entries.
        if (fill(buffer, entry->d_name, &info, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int heldOpen(const char* path, struct fuse_file_info* file) {
    hold(path, OPEN);
    char at[PATH_MAX];
    real(at, path);
    const int fd = open(at, file->flags);
    if (fd < 0) return -errno;
    // The descriptor stays in fh for later calls on this open file, until heldRelease closes it.
    file->fh = (uint64_t)fd;
    return 0;
}

static int heldCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
    // Counted as a change, not as an open.
    hold(path, CHANGE);
    char at[PATH_MAX];
    real(at, path);
    const int fd = open(at, file->flags, mode);
    if (fd < 0) return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int heldRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    hold(path, IO);
    // pread takes its own offset, so simultaneous requests on one descriptor do not disturb each
    // other's position.
    return result((int)pread((int)file->fh, buffer, size, offset));
}

static int heldWrite(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    hold(path, IO);
    return result((int)pwrite((int)file->fh, buffer, size, offset));
}

// Neither held nor counted. It comes once for each successful open or create, so the descriptor is
// closed exactly here.
static int heldRelease(const char* path, struct fuse_file_info* file) {
    (void)path;
    close((int)file->fh);
    return 0;
}

static int heldFsync(const char* path, int dataOnly, struct fuse_file_info* file) {
    hold(path, IO);
    return result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static int heldMkdir(const char* path, mode_t mode) {
    hold(path, CHANGE);
    char at[PATH_MAX];
    real(at, path);
    return result(mkdir(at, mode));
}

static int heldUnlink(const char* path) {
    hold(path, CHANGE);
    char at[PATH_MAX];
    real(at, path);
    return result(unlink(at));
}

static int heldRmdir(const char* path) {
    hold(path, CHANGE);
    char at[PATH_MAX];
    real(at, path);
    return result(rmdir(at));
}

static int heldSymlink(const char* target, const char* path) {
    hold(path, CHANGE);
    char at[PATH_MAX];
    real(at, path);
    // The target is stored as given; only the link's own place is mapped under the source folder.
    return result(symlink(target, at));
}

static int heldRename(const char* from, const char* to, unsigned int flags) {
    // Only the old path decides the hold, so a name setting that matches just the new path has no
    // effect.
    hold(from, CHANGE);
    char a[PATH_MAX], b[PATH_MAX];
    real(a, from);
    real(b, to);
    // The flags go through unchanged, leaving the source's file system to carry out or refuse a
    // no-replace rename or an exchange.
    return result(renameat2(AT_FDCWD, a, AT_FDCWD, b, flags));
}

static int heldLink(const char* from, const char* to) {
    // Here the new path decides the hold, unlike in a rename.
    hold(to, CHANGE);
    char a[PATH_MAX], b[PATH_MAX];
    real(a, from);
    real(b, to);
    return result(link(a, b));
}

static int heldChmod(const char* path, mode_t mode, struct fuse_file_info* file) {
    hold(path, CHANGE);
    if (file) return result(fchmod((int)file->fh, mode));
    char at[PATH_MAX];
    real(at, path);
    return result(chmod(at, mode));
}

static int heldChown(const char* path, uid_t user, gid_t group, struct fuse_file_info* file) {
    hold(path, CHANGE);
    if (file) return result(fchown((int)file->fh, user, group));
    char at[PATH_MAX];
    real(at, path);
    return result(lchown(at, user, group));
}

static int heldTruncate(const char* path, off_t size, struct fuse_file_info* file) {
    hold(path, CHANGE);
    if (file) return result(ftruncate((int)file->fh, size));
    char at[PATH_MAX];
    real(at, path);
    return result(truncate(at, size));
}

static int heldUtimens(const char* path, const struct timespec times[2], struct fuse_file_info* file) {
    hold(path, CHANGE);
    if (file) return result(futimens((int)file->fh, times));
    char at[PATH_MAX];
    real(at, path);
    return result(utimensat(AT_FDCWD, at, times, AT_SYMLINK_NOFOLLOW));
}

static int heldStatfs(const char* path, struct statvfs* info) {
    hold(path, OTHER);
    char at[PATH_MAX];
    real(at, path);
    return result(statvfs(at, info));
}

// Requests without an entry here are answered by libfuse itself and so are neither held nor
// counted.
static const struct fuse_operations operations = {
    .init = heldInit,
    .getattr = heldGetattr,
    .access = heldAccess,
    .readlink = heldReadlink,
    .readdir = heldReaddir,
    .open = heldOpen,
    .create = heldCreate,
    .read = heldRead,
    .write = heldWrite,
    .release = heldRelease,
    .fsync = heldFsync,
    .mkdir = heldMkdir,
    .unlink = heldUnlink,
    .rmdir = heldRmdir,
    .symlink = heldSymlink,
    .rename = heldRename,
    .link = heldLink,
    .chmod = heldChmod,
    .chown = heldChown,
    .truncate = heldTruncate,
    .utimens = heldUtimens,
    .statfs = heldStatfs,
};

int main(int argc, char* argv[]) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT CONTROL STATS\n", argv[0]);
        return 2;
    }
    // Resolved to an absolute path without links, which also fails early when the source does not
    // exist.
    if (!realpath(argv[1], source)) {
        perror(argv[1]);
        return 2;
    }
    // Absolute: the server leaves its working folder once mounted.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 2;
    // With "/work" as working folder, "ctl" becomes "/work/ctl", while "/tmp/ctl" stays as it is.
    snprintf(controlPath, sizeof controlPath, "%s%s%s", argv[3][0] == '/' ? "" : cwd, argv[3][0] == '/' ? "" : "/",
             argv[3]);
    snprintf(statsPath, sizeof statsPath, "%s%s%s", argv[4][0] == '/' ? "" : cwd, argv[4][0] == '/' ? "" : "/",
             argv[4]);
    readControl();
    // Puts a zero for each kind in place before the first request arrives.
    writeStats();
    // -f keeps the server in this process, so whoever started it can signal and await it by its
    // process id. The subtype makes the mount appear as fuse.held, which HeldShare looks for in
    // the mount table.
    char* args[] = {argv[0], argv[2], "-f", "-o", "fsname=held-share,subtype=held,auto_unmount", NULL};
    // The count of 5 leaves out the closing NULL. The call returns once the share is unmounted or
    // the server is told to end.
    return fuse_main(5, args, &operations, NULL);
}
