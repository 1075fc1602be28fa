// zyndata: writes the default data folder.
//   zyndata <folder>
#include <cstdio>
#include <string>

#include "zyndata/data_folder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zyndata <data folder>\n");
        return 2;
    }
    std::string error;
    if (!WriteDefaultDataFolder(argv[1], &error)) {
        std::fprintf(stderr, "zyndata : %s\n", error.c_str());
        return 1;
    }
    return 0;
}
