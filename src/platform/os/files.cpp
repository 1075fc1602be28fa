#include "platform/os/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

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
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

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
    bool lost = false; // once a component is missing, those below it cannot exist either
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        std::string comp = p.substr(start, end - start);
        if (!comp.empty()) {
            std::string folder = out;
            std::string candidate = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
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
