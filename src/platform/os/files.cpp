#include "platform/os/files.h"

#include "platform/os/ascii.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; empty when none does.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (AsciiEqualNoCase(e->d_name, name.c_str())) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string ResolvePath(const char* path)
{
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || Exists(p))
        return p;

    // Walk the components, correcting the case of each one that is missing.
    std::string out;
    size_t start = 0;
    if (p[0] == '/') {
        out = "/";
        start = 1;
    }
    bool lost = false;  // once a component is missing, those below it cannot exist either
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        std::string comp = p.substr(start, end - start);
        if (!comp.empty()) {
            std::string folder = out;
            std::string candidate =
                out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
            if (!lost && comp != "." && comp != ".." && !Exists(candidate)) {
                std::string match = FindNoCase(folder, comp);
                if (match.empty())
                    lost = true;
                else
                    candidate = out.empty() || out.back() == '/' ? out + match : out + "/" + match;
            }
            out = candidate;
        }
        if (end == p.size())
            break;
        start = end + 1;
    }
    return out;
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !*path)
        return nullptr;
    return std::fopen(ResolvePath(path).c_str(), mode);
}

PathKind PathKindOf(const char* path)
{
    if (!path || !*path)
        return PATH_MISSING;
    struct stat st;
    if (stat(ResolvePath(path).c_str(), &st) != 0)
        return PATH_MISSING;
    if (S_ISREG(st.st_mode))
        return PATH_FILE;
    if (S_ISDIR(st.st_mode))
        return PATH_FOLDER;
    return PATH_OTHER;
}

bool FileSize(const char* path, std::uint64_t* size)
{
    struct stat st;
    if (!path || !*path || stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool ReadFileBounded(const char* path, std::uint64_t maxBytes, std::string* data,
                     std::string* error)
{
    data->clear();
    const std::string host = ResolvePath(path);
    auto fail = [&](const char* why) {
        if (error)
            *error = host + ": " + why;
        data->clear();
        return false;
    };
    // O_NONBLOCK: opening a fifo must not wait for a writer; the type is checked on the
    // opened file so it cannot change between the check and the read.
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("not a regular file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return fail("file is too large");
    }
    data->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // The file may grow after fstat: read one byte more than allowed to notice it.
    char extra;
    for (;;) {
        char* at = got < data->size() ? data->data() + got : &extra;
        std::size_t want = got < data->size() ? data->size() - got : 1;
        ssize_t n = read(fd, at, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return fail(std::strerror(err));
        }
        if (n == 0)
            break;
        if (at == &extra) {
            close(fd);
            return fail("file changed while it was read");
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    data->resize(got);
    return true;
}
