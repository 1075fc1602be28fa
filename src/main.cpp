// The program entry: hands over to the start-up of src/app. At this stage the program only
// reports its version.
#include "app/log.h"

#include <cstdio>

int main(int, char**)
{
    VersionTextInit();
    std::printf("Zynorace %s\n", VersionText);
    return 0;
}
