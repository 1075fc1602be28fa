// The screen that receives input.
#include "ui/screen.h"

#include "render/textures.h"

Screen* ActiveScreen = nullptr;

int SetActiveScreen(Screen* screen)
{
    ActiveScreen = screen;
    if (screen && screen->background)
        return PictureSelect(screen->background);
    return 0;
}
