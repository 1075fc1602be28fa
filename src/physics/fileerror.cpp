#include "physics/fileerror.h"

#include "core/datafile.h"

bool DataFileFailure(const DataFile& f, const char* path, std::string* error)
{
    // A create that failed names why; a write that failed part-way leaves no message.
    if (error)
        *error = std::string(f.error ? f.error : "Could not write file :") + " " + path;
    return false;
}
