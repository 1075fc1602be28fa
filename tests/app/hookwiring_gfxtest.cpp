// After the program's own start-up with graphics every hook table entry is filled, but for
// those that wait for a later subsystem.
#include "app/hookwiring.h"
#include "app/programstart.h"

namespace {

TEST_F(ProgramStart, GraphicsStartFillsEveryHookTable)
{
    ASSERT_TRUE(Start(""));
    ExpectHooksFilled();
}

}  // namespace
