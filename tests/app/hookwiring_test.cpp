// After the program's own start-up without graphics (an invisible dedicated host) every hook
// table entry is filled, but for those that wait for a later subsystem and those of the tables
// that only the renderer fills, which stay empty without graphics.
#include <vector>

#include "app/hookwiring.h"
#include "app/programstart.h"

namespace {

// The renderer fills these when the graphics device starts; a run without graphics draws
// nothing and leaves them empty.
const AllowedEmpty kRendererTables[] = {
    {"ShadowModels.*", "filled with the graphics device"},
    {"FlagRender.*", "filled with the graphics device"},
    {"InstanceRender.*", "filled with the graphics device"},
    {"MaterialRender.*", "filled with the graphics device"},
    {"MeshRender.*", "filled with the graphics device"},
    {"ObjectRender.*", "filled with the graphics device"},
    {"SectionRender.*", "filled with the graphics device"},
    {"WorldRender.*", "filled with the graphics device"},
    {"FigureRender.*", "filled with the graphics device"},
    {"TreeRender.*", "filled with the graphics device"},
    {"WorldMeshRender.*", "filled with the graphics device"},
    {"LostDeviceRecoveryHook", "filled with the graphics device"},
    {"ObjectModelBinder", "filled with the graphics device"},
    {"ColourPacker", "filled with the graphics device"},
    {"CurrentPixelWriter", "filled with the graphics device"},
    {"ModelBinding.*", "filled with the graphics device"},
    {"ModelNamedTextureKnown", "filled with the graphics device"},
    {"SharedFont.*", "filled with the graphics device"},
    {"ClosingScreensWantedHook", "filled with the graphics device"},
};

TEST_F(ProgramStart, HeadlessStartFillsEveryHookTable)
{
    ASSERT_TRUE(Start("/host=Test /dedicated=invisible"));
    ExpectHooksFilled(
        std::vector<AllowedEmpty>(std::begin(kRendererTables), std::end(kRendererTables)));
}

}  // namespace
