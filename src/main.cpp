// The program entry: hands over to the start-up of src/app.
#include <cstdio>

int main(int, char**)
{
    std::puts("zynorace");
    return 0;
}
