// The renderer on the null device for the texture, material and view tests: the device of the
// common fixture with the picture settings at their defaults, the texture cache and material
// set holding only their defaults, and both emptied again afterwards.
#pragma once

#include "render/materials.h"
#include "render/pictures.h"
#include "render/textures.h"
#include "render_fixture_helper.h"

// The picture settings at their defaults and the texture cache and material set holding only
// their defaults; emptied again by EndTextureScene.
inline void StartTextureScene()
{
    PictureLoad = PictureLoadSettings{};
    TextureSourceMode = TEXSRC_PICTURES;
    InitTextures();
    ClearMaterials(1);
}
inline void EndTextureScene()
{
    ClearMaterials(0);
    FreeAllTextures(0);
}

class NullScene : public NullRenderer {
protected:
    void SetUp() override
    {
        NullRenderer::SetUp();
        StartTextureScene();
    }
    void TearDown() override
    {
        EndTextureScene();
        NullRenderer::TearDown();
    }
    static NullGfxDevice* Null() { return AsNullDevice(Device); }
};
