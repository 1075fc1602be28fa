// The program entry: hands over to the start-up of src/app.
#include "app/startup.h"

int main(int argc, char** argv)
{
    return ZynMain(argc, argv);
}
