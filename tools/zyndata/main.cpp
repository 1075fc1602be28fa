// zyndata: writes the default data folder, or makes the racing lines of one venue and car
// again in a folder that holds the rest.
//   zyndata <folder>
//   zyndata --lines <venue name or code> <car name or code, or all> <folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/tracktable.h"
#include "zyndata/data_folder.h"
#include "zyndata/racingline_file.h"

namespace {

int VenueIndex(const char* text)
{
    for (int i = 0; i < TRACK_VENUE_COUNT; ++i)
        if (strcasecmp(text, TrackTable[i].code) == 0)
            return i;
    return TrackIndex(text);
}

int Usage()
{
    std::fprintf(stderr, "usage: zyndata <data folder>\n"
                         "       zyndata --lines <venue> <car|all> <data folder>\n");
    return 2;
}

void Report(const RacingLineStats& s)
{
    std::printf("zyndata : %d racing lines, %ld bytes, %.1f s\n", s.Files, s.Bytes, s.Seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    RacingLineStats stats;
    if (argc == 5 && std::strcmp(argv[1], "--lines") == 0) {
        const int venue = VenueIndex(argv[2]);
        int car = strcasecmp(argv[3], "all") == 0 ? -1 : CarIndexByName(argv[3]);
        if (car < 0 && strcasecmp(argv[3], "all") != 0)
            car = CarIndexByCode(argv[3]);
        if (venue < 0 || (car < 0 && strcasecmp(argv[3], "all") != 0)) {
            std::fprintf(stderr, "zyndata : unknown venue or car\n");
            return 2;
        }
        if (!WriteRacingLines(argv[4], venue, car, &stats, &error)) {
            std::fprintf(stderr, "zyndata : %s\n", error.c_str());
            return 1;
        }
        Report(stats);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-')
        return Usage();
    if (!WriteDefaultDataFolder(argv[1], &error) ||
        !WriteRacingLines(argv[1], -1, -1, &stats, &error)) {
        std::fprintf(stderr, "zyndata : %s\n", error.c_str());
        return 1;
    }
    Report(stats);
    return 0;
}
