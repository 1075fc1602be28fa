/*
 * Searches, makes and changes folders, and replaces files whole through a temporary file. Paths
 * are resolved by HostPath, and SetError turns a failed system call into a message. A write goes
 * through Open, fwrite on File() and Commit: Open creates a uniquely named file beside the target,
 * Commit syncs it and renames it over the target, and Discard removes it when the write is given
 * up. RemoveStaleTempFiles recognises the same naming pattern, so a change to the names in Open
 * must be matched in IsAtomicTempName.
 */
#include "platform/os/folders.h"

#include "platform/os/clock.h"
#include "platform/os/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths as the system takes them, by the same rules as every file the program opens:
// '\' becomes '/', and a component missing under its exact name takes the entry of its
// folder that matches it without regard to case.
std::string HostPath(const char* path)
{
    return ResolvePath(path);
}

// Takes the errno value as an argument so that a caller can save it before cleanup calls overwrite
// it.
void SetError(std::string* error, const char* what, const std::string& path, int err)
{
    if (error)
        *error = std::string(what) + " " + path + ": " + std::strerror(err);
}

unsigned char FoldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Plain glob match with one backtrack point: on a mismatch after a '*', the '*' takes one
// more character and matching resumes. Linear in practice, O(pattern x name) at worst.
bool MatchCore(const char* p, const char* pEnd, const char* n)
{
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (p < pEnd && *p == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pEnd && (*p == '?' || FoldCase(*p) == FoldCase(*n))) {
            // Matching goes byte by byte, so '?' takes one byte, not a whole multi-byte UTF-8
            // character.
            ++p;
            ++n;
        } else if (starP) {
            // With "*ab" on "aab", the star first takes nothing, 'a' matches and 'b' fails on the
            // second 'a'; the star then takes one 'a' and "ab" matches the rest. Only the latest
            // star is remembered, since giving an earlier one more characters cannot help.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pEnd && *p == '*')
        ++p;
    return p == pEnd;
}

bool LessIgnoringCase(const FoundFile& a, const FoundFile& b)
{
    const std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = FoldCase(static_cast<unsigned char>(a.name[i]));
        unsigned char cb = FoldCase(static_cast<unsigned char>(b.name[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    // Names differing only in case are ordered by their bytes; otherwise their order could follow
    // that of readdir and change between runs.
    return a.name < b.name;
}

std::string ComputeProgramFolder()
{
    std::string path(256, '\0');
    for (;;) {
        // readlink cuts a long path silently and adds no terminating zero. A result that fills the
        // buffer may be cut, so the buffer doubles and the call is repeated.
        ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0) {
            path.clear();
            break;
        }
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.rfind('/');
    // "/opt/x/app" gives "/opt/x", while "/app" gives "/" rather than an empty string.
    if (!path.empty() && path[0] == '/' && slash != std::string::npos)
        return slash == 0 ? std::string("/") : path.substr(0, slash);

    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd ? cwd : "";
    free(cwd);
    return folder;
}

// Keeps the temporary names of concurrent writers in one process apart.
std::atomic<unsigned> g_tempCounter{0};

}  // namespace

bool WildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    const char* end = pattern + std::strlen(pattern);
    if (MatchCore(pattern, end, name))
        return true;
    // A trailing ".*" stands for "any extension or none".
    if (end - pattern >= 2 && end[-2] == '.' && end[-1] == '*')
        return MatchCore(pattern, end - 2, name);
    return false;
}

bool FindFiles(const char* pattern, std::vector<FoundFile>* out, std::string* error)
{
    out->clear();
    // Split before resolving: the wildcards of the last part are never looked up as a name.
    const std::string whole = pattern ? pattern : "";
    const std::size_t slash = whole.find_last_of("/\\");
    std::string folder;
    std::string namePattern;
    if (slash == std::string::npos) {
        folder = ".";
        namePattern = whole;
    } else {
        // A separator at position 0 means the root, whose substr would be empty. "data\spr\*.spr"
        // splits into the folder "data\spr" and the name pattern "*.spr".
        folder = slash == 0 ? std::string("/") : HostPath(whole.substr(0, slash).c_str());
        namePattern = whole.substr(slash + 1);
    }

    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        SetError(error, "Could not read folder", folder, errno);
        return false;
    }
    // A pattern such as "data/" matches nothing. The test comes after opendir so that an
    // unreadable folder is still reported as a failure.
    if (namePattern.empty()) {
        closedir(dir);
        return true;
    }
    // The descriptor belongs to dir and is closed by closedir. It lets fstatat look entries up by
    // bare name in the folder that was opened.
    const int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (!WildcardMatch(namePattern.c_str(), name))
            continue;
        struct stat st {};
        // A link reports what it points at; a dangling one reports itself.
        if (fstatat(dirFd, name, &st, 0) != 0 &&
            fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since readdir
        FoundFile found;
        found.name = name;
        found.isFolder = S_ISDIR(st.st_mode);
        found.size = found.isFolder ? 0 : static_cast<std::uint64_t>(st.st_size);
        found.writeTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        out->push_back(std::move(found));
    }
    closedir(dir);
    std::sort(out->begin(), out->end(), LessIgnoringCase);
    return true;
}

const std::string& ProgramFolder()
{
    // Computed once, so a later ChangeFolder does not alter the result, even when it came from the
    // current folder.
    static const std::string folder = ComputeProgramFolder();
    return folder;
}

std::string CurrentFolder()
{
    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd ? cwd : "";
    free(cwd);
    return folder;
}

bool ChangeFolder(const char* path, std::string* error)
{
    std::string host = HostPath(path);
    if (!host.empty() && chdir(host.c_str()) == 0)
        return true;
    // With an empty path chdir is not called and errno would be stale, so ENOENT is given instead.
    SetError(error, "Could not change to folder", host, host.empty() ? ENOENT : errno);
    return false;
}

bool MakeFolder(const char* path, std::string* error)
{
    std::string host = HostPath(path);
    // Creating first and examining EEXIST afterwards leaves no gap between a check and the
    // creation. The name may belong to a plain file, so stat decides whether it counts as success.
    if (mkdir(host.c_str(), 0777) == 0)
        return true;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    SetError(error, "Could not make folder", host, err);
    return false;
}

bool DeleteFile(const char* path, std::string* error)
{
    std::string host = HostPath(path);
    if (unlink(host.c_str()) == 0)
        return true;
    SetError(error, "Could not delete file", host, errno);
    return false;
}

bool RenameFile(const char* from, const char* to, std::string* error)
{
    std::string hostFrom = HostPath(from);
    // The target is resolved as well, so an existing file whose name differs only in case is the
    // one replaced.
    std::string hostTo = HostPath(to);
    if (rename(hostFrom.c_str(), hostTo.c_str()) == 0)
        return true;
    SetError(error, "Could not rename file", hostFrom + " to " + hostTo, errno);
    return false;
}

bool AtomicFileWriter::Open(const char* path, std::string* error)
{
    // Reusing a writer drops its unfinished temporary file first.
    Discard();
    const std::string given = path ? path : "";
    if (given.empty() || given.back() == '/' || given.back() == '\\') {
        SetError(error, "Could not create file", given, EISDIR);
        return false;
    }
    path_ = HostPath(given.c_str());

    // Keep the permissions of the file being replaced (a private file stays private);
    // a new file gets the usual 0666 less the umask.
    struct stat old {};
    const bool hasOld = stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The pid separates processes and the counter separates writers within one, as in
        // "a.txt.tmp812_0". O_EXCL refuses a name left by an earlier process with the same pid,
        // and the next counter value is tried. Staying in the target's folder lets rename work, as
        // it cannot cross file systems.
        tempPath_ = path_ + ".tmp" + std::to_string(getpid()) + "_" +
                    std::to_string(g_tempCounter.fetch_add(1));
        fd = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        SetError(error, "Could not create file", tempPath_, errno);
        tempPath_.clear();
        return false;
    }
    // fchmod ignores the umask, unlike the mode passed to open, and runs before any data is
    // written. The mask drops the file type bits.
    if (hasOld && fchmod(fd, old.st_mode & 07777) != 0) {
        int err = errno;
        close(fd);
        unlink(tempPath_.c_str());
        SetError(error, "Could not set permissions of", tempPath_, err);
        tempPath_.clear();
        return false;
    }
    // From here the stream owns fd and fclose closes it; if fdopen fails, fd must still be closed
    // by hand.
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int err = errno;
        close(fd);
        unlink(tempPath_.c_str());
        SetError(error, "Could not create file", tempPath_, err);
        tempPath_.clear();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit(std::string* error)
{
    if (!file_) {
        SetError(error, "Could not write file", path_, EBADF);
        return false;
    }
    // Any earlier fwrite failure leaves the error flag set; buffered data can still fail to
    // reach the file in fflush, and fsync makes sure it is on disk before the rename.
    errno = 0;
    // ferror sets no errno, so a failed earlier write may leave it 0; EIO then stands in for the
    // reason.
    bool ok = fflush(file_) == 0 && !ferror(file_);
    int err = ok ? 0 : (errno ? errno : EIO);
    if (ok && fsync(fileno(file_)) != 0) {
        ok = false;
        err = errno;
    }
    // fclose releases the stream even when it fails, so file_ is cleared in both cases. An earlier
    // error is kept, being the first cause.
    if (fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file_ = nullptr;
    if (ok && rename(tempPath_.c_str(), path_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        SetError(error, "Could not write file", path_, err);
        return false;
    }
    // The temporary name no longer exists; clearing it keeps Discard, which the destructor runs,
    // from unlinking it.
    tempPath_.clear();

    // Make the rename itself durable. Some file systems refuse fsync on folders; the file is
    // in place either way, so that is not a failure of the write.
    std::size_t slash = path_.rfind('/');
    std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// Does nothing once both members are cleared, so the destructor may run it after Commit or an
// earlier Discard.
void AtomicFileWriter::Discard()
{
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

namespace {

// "<anything>.tmp<digits>_<digits>", the names AtomicFileWriter::Open makes.
bool IsAtomicTempName(const char* name)
{
    const char* tmp = nullptr;
    // The last ".tmp" is the one Open added, since the target's own name may contain another, as
    // in "a.tmp.tmp81_3".
    for (const char* p = std::strstr(name, ".tmp"); p; p = std::strstr(p + 1, ".tmp"))
        tmp = p;
    if (!tmp || tmp == name)
        return false;
    const char* p = tmp + 4;
    auto digits = [&p]() {
        const char* start = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        return p > start;
    };
    // Each digits() call moves p past at least one digit: "x.tmp81_3" passes 81, the underscore
    // and 3, ending at the zero. "x.tmp81_3b" is refused for its leftover letter.
    if (!digits() || *p++ != '_' || !digits())
        return false;
    return *p == 0;
}

}  // namespace

int RemoveStaleTempFiles(const char* folder, int minAgeSeconds)
{
    std::string host = HostPath(folder && *folder ? folder : ".");
    DIR* dir = opendir(host.c_str());
    if (!dir)
        return 0;
    const int dirFd = dirfd(dir);
    const time_t now = time(nullptr);
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        if (!IsAtomicTempName(entry->d_name))
            continue;
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // With minAgeSeconds 60, a file 60 seconds old stays and one 61 seconds old goes.
        if (now - st.st_mtim.tv_sec <= minAgeSeconds)
            continue;
        if (unlinkat(dirFd, entry->d_name, 0) == 0)
            removed++;
    }
    closedir(dir);
    return removed;
}

bool WriteFileAtomic(const char* path, const void* data, std::size_t size, std::string* error)
{
    AtomicFileWriter writer;
    if (!writer.Open(path, error))
        return false;
    errno = 0;
    // With size 0 data is not read and may be null; Open and Commit then still produce an empty
    // file.
    if (size > 0 && std::fwrite(data, 1, size, writer.File()) != size) {
        int err = errno ? errno : EIO;
        writer.Discard();
        SetError(error, "Could not write file", HostPath(path), err);
        return false;
    }
    return writer.Commit(error);
}
