// The screen framework: creating, chaining, closing and re-activating screens, and the
// default key and mouse callbacks.
#include "ui/screen.h"

#include "core/messages.h"
#include "core/session.h"
#include "platform/window/window.h"
#include "render/textures.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/textentry.h"

MouseState Mouse;
float MouseX = 0, MouseY = 0;
int MousePixelX = 0, MousePixelY = 0;
int ShiftState = 0, CtrlState = 0, AltState = 0;
int ScreenWidth = 0, ScreenHeight = 0;
float ScreenRatio = 1.0f;
float ScreenRatioInverse = 1.0f;
float PixelSizeX = 0.0f, PixelSizeY = 0.0f;
int NoDrawFrame = 0;

Screen* ActiveScreen = nullptr;
int KeyDownDelivering = 0;
int DropNextCharacter = 0;
int DialogOpen = 0;
int TextEntryOpen = 0;
ScreenServiceTable ScreenServices;

int SetActiveScreen(Screen* screen)
{
    ActiveScreen = screen;
    if (screen && screen->backgroundName)
        return PictureSelect(screen->backgroundName);
    return 0;
}

Screen* ScreenInit(Screen* screen, Screen* parent, Screen* (*update)(Screen*),
                   void (*onKey)(Screen*, int), int (*onMouse)(Screen*, const MouseState&),
                   const char* backgroundName, int keyDownCodes)
{
    screen->parent = parent;
    screen->child = nullptr;
    screen->open = 1;
    screen->update = update;
    screen->onKey = onKey;
    screen->onMouse = onMouse;
    screen->backgroundName = backgroundName;
    // Without graphics keys come from the host's terminal page as characters.
    screen->keyDownCodes = (GraphicsWanted && keyDownCodes) ? 1 : 0;
    // The key press that made this screen would otherwise type its character into it.
    if (KeyDownDelivering && !screen->keyDownCodes)
        DropNextCharacter = 1;
    return screen;
}

Screen* ScreenSetChild(Screen* screen, Screen* child)
{
    if (ScreenServices.replayBarRelease)
        ScreenServices.replayBarRelease();
    if (child)
        screen->child = child;
    return child;
}

void ScreenRunChild(Screen* screen)
{
    Screen* child = screen->child;
    if (child)
        screen->child = child->update ? child->update(child) : nullptr;
}

void ScreenClose(Screen* screen)
{
    SetActiveScreen(screen->parent);
    screen->open = 0;
}

void ScreenRefocus(Screen* screen)
{
    screen->child = nullptr;
    if (GraphicsWanted)
        TextEntryOpen = 0;
    SetActiveScreen(screen);
}

int ScreenIsBusy(Screen* screen)
{
    if (screen->child)
        return 1;
    // While quitting every screen without a child closes, so the chain unwinds one screen a
    // frame from the newest.
    if (QuitRequested)
        ScreenClose(screen);
    return NoDrawFrame;
}

void ScreenDefaultKeys(Screen* screen, int code)
{
    switch (code) {
    case KEY_RETURN:
    case KEY_ESCAPE:
    case 'Q':
    case 'X': ScreenClose(screen); return;
    case 'H': ToggleMessageHistory(); return;
    case 'N':
        if (ShiftState) {
            if (ScreenServices.soundToggle)
                ScreenServices.soundToggle();
            return;
        }
        break;
    case 'T': OpenChatEntry(screen, nullptr); return;
    case KEY_DIVIDE:
    case KEY_SLASH: OpenChatEntry(screen, "/"); return;
    default: break;
    }
    if (ScreenServices.raceScreenCommand)
        ScreenServices.raceScreenCommand(code);
}

int ScreenDefaultMouse(Screen* screen, const MouseState& mouse)
{
    return ButtonsUpdate(screen, mouse);
}
