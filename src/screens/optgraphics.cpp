// Options tab 3, Graphics: levels of detail, haze, sky, shadows, trees, flags and rubber,
// antialiasing, texture filtering and mip bias, texture and skin resolution, and the card
// file's adapter, depth-buffer and simple-track choices. Some apply at once by resetting the
// device or reloading graphics, the card file's take effect at the next start.
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "physics/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "render/device.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/sky.h"
#include "render/textures.h"
#include "screens/optgraphics.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "sound/carsound.h"
#include "track/lightmap.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldmesh.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

namespace {

// Draws a column of settings in four stacked blocks: detail, filtering, textures and device. The
// update function passes a y position down the chain, and each of the first three blocks returns
// where the next one starts, so rows that are left out close up by themselves. Rows are given the
// addresses of shared settings, and the callbacks carry a change on into the render state, reload
// graphics or show a message when the choice cannot be met at once. The adapter list and the
// multisample counts are gathered once, when the screen is created.
constexpr float kFirstRow = -0.75f;
// The row shows a leading part of this array, as long as MipFilterButtons allows, so the values
// must stay in rising order.
constexpr int kFilterValues[] = {1, 2, 4, 8, 16};
// Indexed by depth class, like the texts below, the availability flags and CardZbdSelect; all of
// them must keep the same order.
constexpr int kDepthBits[DEPTH_CLASSES] = {15, 16, 24, 32};
const char* const kDepthTexts[DEPTH_CLASSES] = {"15", "16", "24", "32"};
constexpr float kMipMinimum[4] = {-1.5f, -3.0f, -4.5f, -6.0f};
const MessageId kMipLabels[4] = {M_3h_mipbias0, M_3h_mipbias1, M_3h_mipbias2, M_3h_mipbias3};

struct GraphicsOptionsScreen : Screen {
    int flag = 0;
    // The adapters' descriptions, the item list of the adapter dialog.
    std::vector<const char*> adapterItems;
    // Supported multisample counts 2..16 and their "%dx" texts; "none" leads the row.
    int aaCounts[16] = {};
    int aaCount = 0;
    char aaTexts[16][8] = {};
    char filterTexts[5][8] = {};
    char depthLabel[48] = {};
    char memoryText[64] = {};
    // Choice texts, filled from the current language every frame.
    const char* noYes[2] = {};
    const char* sky[3] = {};
    const char* shadows[3] = {};
    const char* levels[3] = {};    // "+ mirror" 0, "main" 1, "off" 2
    const char* textures[2] = {};  // "high res" 0, "low res" 1
    const char* skins[2] = {};     // "full" 0, "compressed" 1
    const char* simple[3] = {};
};

GraphicsOptionsScreen& Rec(Screen* s)
{
    return *static_cast<GraphicsOptionsScreen*>(s);
}

const AdapterRecord* AdapterInUseRecord()
{
    // The index may be negative or beyond the list, and the result is then null, which
    // HardwareVertexShading treats as no hardware support.
    if (AdapterIndex < 0 || size_t(AdapterIndex) >= Adapters.size())
        return nullptr;
    return &Adapters[size_t(AdapterIndex)];
}

bool HardwareVertexShading()
{
    const AdapterRecord* a = AdapterInUseRecord();
    return a && a->hardwareVertexShading;
}

void ReloadAllGraphics()
{
    // The light maps and render tables are freed before the hook runs, so that the reload does not
    // start from the old ones. The hook is optional.
    CarStreamStop();
    FreeWorldLightMaps();
    FreeRenderTables(1);
    if (OptionsHooks.reloadGraphicsForWorld)
        OptionsHooks.reloadGraphicsForWorld();
}

int TexturesChanged(Screen* owner, intptr_t, intptr_t)
{
    // Zero asks for full-size textures. If the hook pointer is missing or reports no support, the
    // setting is put back to 1 and the function returns before anything is reloaded.
    if (Cfg.halfTexRes == 0 && !(OptionsHooks.fullSizeTextures && *OptionsHooks.fullSizeTextures)) {
        Cfg.halfTexRes = 1;
        ShowDialogMessage(owner, Msg(M_3g_crdnoftx));
        return 0;
    }
    // These copies outside Cfg must be current before the reload below. The skin row shares this
    // callback, so both are copied whichever row was clicked.
    PictureLoad.halfTextureSize = Cfg.halfTexRes;
    ModelBinding.compressedSkins = Cfg.localSkinsDds;
    ReloadAllGraphics();
    return 0;
}

int HazeChanged(Screen*, intptr_t, intptr_t)
{
    // The fog flag is set first so that the reset already runs with the new value.
    GraphicsState.fogOn = Cfg.hazeEffect;
    ResetDevice();
    return 0;
}

int SkyChanged(Screen*, intptr_t, intptr_t)
{
    SkyResolution = Cfg.skyRes;
    // Without a track there is no environment texture to renew, and storing the resolution is
    // enough.
    if (TrackWorld)
        ReloadEnvTexture();
    return 0;
}

int ShadowChanged(Screen* owner, intptr_t, intptr_t)
{
    FreeShadowTextures();
    // The hook may change the shadow mode, so the choice is remembered and compared afterwards; a
    // difference means the card could not give what was asked, and the user is told.
    const int chosen = Cfg.shadowMode;
    if (OptionsHooks.reportGraphicsCaps)
        OptionsHooks.reportGraphicsCaps();
    if (Cfg.shadowMode != chosen)
        ShowDialogMessage(owner, Msg(M_3a_crdnoshd));
    return 0;
}

int SimpleTrackChanged(Screen*, intptr_t, intptr_t)
{
    if (!TrackWorld)
        return 0;
    // The old meshes go in every case. Choice 2, "all", leaves them unbuilt, while 0 and 1 start a
    // rebuild.
    FreeWorldMeshes(*TrackWorld);
    if (CardSimpleTrack != 2)
        StartWorldRebuild(*TrackWorld, 1);
    return 0;
}

int MipBiasChanged(Screen*, intptr_t, intptr_t)
{
    // The callback is not told which slider moved, so all four values are copied.
    for (int i = 0; i < 4; i++)
        TextureLodBias[i] = Cfg.mipBias[i];
    return 0;
}

int AntialiasingClick(Screen*, intptr_t, intptr_t value)
{
    // The value is the sample count itself and not the button's position; 0 comes from the "none"
    // button. FilterClick works the same way.
    Cfg.antialiasing = int(value);
    return 0;
}

int FilterClick(Screen*, intptr_t, intptr_t value)
{
    Cfg.mipFilter = int(value);
    return 0;
}

void AdapterChosen(Screen*, int, int index)
{
    // An index outside the range leaves the earlier choice as it was.
    if (index >= 0 && index < MAX_ADAPTERS)
        CardAdapterSelect = index;
}

int AdapterClick(Screen* owner, intptr_t, intptr_t)
{
    GraphicsOptionsScreen& s = Rec(owner);
    // The dialog is given the vector's own storage; the vector is filled only when the screen is
    // created, so the pointer holds while the screen lives.
    ChoiceDialog(owner, AdapterChosen, Msg(M_3g_seladres), s.adapterItems.data(),
                 int(s.adapterItems.size()), 0, CardAdapterSelect);
    return 0;
}

int DepthClick(Screen* owner, intptr_t, intptr_t depthClass)
{
    CardZbdSelect = int(depthClass);
    // The message appears only when the chosen depth differs from the one in use: picking 24 on a
    // D24X8 buffer says nothing. An unrecognised format counts as 0 bits, so every offered class
    // then brings the message.
    if (depthClass >= 0 && depthClass < DEPTH_CLASSES &&
        kDepthBits[depthClass] != DepthBitsOf(GraphicsState.presentParams.AutoDepthStencilFormat))
        ShowDialogMessage(owner, Msg(M_3e_rszynzbd));
    return 0;
}

void AddHelp(Screen* owner, const char* label, float y, const char* key)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.helpX1, y, l.helpX2, y + l.rowHeight, PtrWord(label), 0, PtrWord(key), 0,
              BT_HELP, &UiTextUnselected, HelpOpen);
}

// "none" in the first third of the value column, the values sharing the rest.
void SplitRow(Screen* owner, const char* label, float y, int current, const int* values,
              char (*texts)[8], int count, RowCallback click)
{
    const RowLayout& l = *CurrentRowLayout;
    const float bottom = y + l.rowHeight;
    // With a value column 0.9 wide, "none" takes 0.3 and five values take 0.12 each.
    const float third = l.valueX1 + (l.valueX2 - l.valueX1) / 3.0f;
    OptionsLabel(l.labelX1, y, l.labelX2, label);
    AddButton(owner, l.valueX1, y, third, bottom, 0, PtrWord(Msg(M_3a_smalnone)), 0, 0,
              BT_PUSH_VALUE, current == 0 ? &UiTextSelected : &UiTextUnselected, click);
    // The guard avoids dividing by zero when there are no values to show.
    const float w = count > 0 ? (l.valueX2 - third) / float(count) : 0.0f;
    for (int i = 0; i < count; i++) {
        // The texts belong to the caller because the buttons are given their addresses; eight
        // bytes are ample for "16x".
        std::snprintf(texts[i], 8, "%dx", values[i]);
        // The button carries the value itself, which is also what the highlight compares, so a
        // stored value that is not on offer leaves no button highlighted.
        AddButton(owner, third + w * float(i), y, third + w * float(i + 1), bottom, values[i],
                  PtrWord(texts[i]), 0, 0, BT_PUSH_VALUE,
                  current == values[i] ? &UiTextSelected : &UiTextUnselected, click);
    }
}

void FillTexts(GraphicsOptionsScreen& s)
{
    // Each text sits at the index of the setting value it stands for, so a new choice must be
    // added at the position of its value. The trees, flags and rubber rows share the levels array.
    s.noYes[0] = Msg(M_3a_small_no);
    s.noYes[1] = Msg(M_3a_smallyes);
    s.sky[0] = s.shadows[0] = s.simple[0] = Msg(M_3a_smalloff);
    s.sky[1] = Msg(M_3h_smallb16);
    s.sky[2] = Msg(M_3h_smallb32);
    s.shadows[1] = Msg(M_3a_optlores);
    s.shadows[2] = Msg(M_3a_opthires);
    s.levels[0] = Msg(M_3g_plus_mir);
    s.levels[1] = Msg(M_3g_opt_main);
    s.levels[2] = Msg(M_3a_smalloff);
    s.textures[0] = Msg(M_3a_opthires);
    s.textures[1] = Msg(M_3a_optlores);
    s.skins[0] = Msg(M_3g_optsfull);
    s.skins[1] = Msg(M_3g_optcompr);
    s.simple[1] = Msg(M_3e_optscene);
    s.simple[2] = Msg(M_3a_smallall);
}

float DrawDetailRows(GraphicsOptionsScreen& s, float y)
{
    const float row = CurrentRowLayout->rowHeight;
    SliderRow(&s, Msg(M_3a_usrldval), y, &Cfg.mainLod, 0.4f, 1.0f, nullptr);
    // From here y is advanced inside the argument list. Argument evaluation order is not fixed, so
    // y must not be used a second time in the same call.
    SliderRow(&s, Msg(M_3a_mirldval), y += row, &Cfg.mirrLod, 0.2f, 0.4f, nullptr);
    SliderRow(&s, Msg(M_3a_dstldval), y += row, &DustLod, 0.2f, 1.0f, nullptr);
    y += 1.5f * row;
    ChoiceRow(&s, Msg(M_3e_hazetext), y, &Cfg.hazeEffect, 2, s.noYes, HazeChanged, nullptr,
              CHOICE_PLAIN);
    ChoiceRow(&s, Msg(M_3g_draw_sky), y += row, &Cfg.skyRes, 3, s.sky, SkyChanged, nullptr,
              CHOICE_PLAIN);
    ChoiceRow(&s, Msg(M_3a_shtypopt), y += row, &Cfg.shadowMode, 3, s.shadows, ShadowChanged,
              nullptr, CHOICE_PLAIN);
    ChoiceRow(&s, Msg(M_3g_treesopt), y += row, &Cfg.noTrees, 3, s.levels, nullptr, nullptr,
              CHOICE_REVERSED);
    ChoiceRow(&s, Msg(M_3g_flagsopt), y += row, &Cfg.noFlags, 3, s.levels, nullptr, nullptr,
              CHOICE_REVERSED);
    ChoiceRow(&s, Msg(M_3g_rubbropt), y += row, &NoRubber, 3, s.levels, nullptr, nullptr,
              CHOICE_REVERSED);
    return y + 1.5f * row;
}

float DrawFilterRows(GraphicsOptionsScreen& s, float y)
{
    const float row = CurrentRowLayout->rowHeight;
    // Without any supported multisample count the whole row is left out and the filter row moves
    // up into its place.
    if (s.aaCount > 0) {
        SplitRow(&s, Msg(M_3h_fsaa_txt), y, Cfg.antialiasing, s.aaCounts, s.aaTexts, s.aaCount,
                 AntialiasingClick);
        y += row;
    }
    // A missing hook counts as anisotropy 0, which still leaves the 1x and 2x buttons.
    const int filters =
        MipFilterButtons(OptionsHooks.maxAnisotropy ? *OptionsHooks.maxAnisotropy : 0);
    SplitRow(&s, Msg(M_3h_mip_type), y, Cfg.mipFilter, kFilterValues, s.filterTexts, filters,
             FilterClick);
    AddHelp(&s, Msg(M_3h_mip_type), y, "tex_filter");
    for (int i = 0; i < 4; i++) {
        y += row;
        // Each slider has its own lower limit, from -1.5 for the first to -6 for the last, and all
        // end at 0.
        SliderRow(&s, Msg(kMipLabels[i]), y, &Cfg.mipBias[i], kMipMinimum[i], 0.0f, MipBiasChanged);
    }
    // After the loop y stands on the fourth slider, so three rows back puts the help button beside
    // the first.
    AddHelp(&s, Msg(M_3h_mip_bias), y - 3 * row, "mip_bias");
    return y + 1.5f * row;
}

float DrawTextureRows(GraphicsOptionsScreen& s, float y)
{
    const RowLayout& l = *CurrentRowLayout;
    ChoiceRow(&s, Msg(M_3h_text_res), y, &Cfg.halfTexRes, 2, s.textures, TexturesChanged, nullptr,
              CHOICE_REVERSED);
    y += l.rowHeight;
    // The byte count is divided as a double, so the language's format text must use a
    // floating-point conversion.
    std::snprintf(s.memoryText, sizeof s.memoryText, Msg(M_3g_texmemmb),
                  double(TextureMemoryTotal()) / 1048576.0);
    OptionsLabel(l.labelX1, y, l.valueX2, s.memoryText);
    ChoiceRow(&s, Msg(M_3g_carskins), y += l.rowHeight, &Cfg.localSkinsDds, 2, s.skins,
              TexturesChanged, "comp_full", CHOICE_REVERSED);
    return y + 2 * l.rowHeight;
}

void DrawDeviceRows(GraphicsOptionsScreen& s, float y)
{
    const RowLayout& l = *CurrentRowLayout;
    const float row = l.rowHeight;
    const bool hardware = HardwareVertexShading();
    // A single adapter is shown as plain text and several as a button that opens the dialog. With
    // none, nothing is drawn, but the rows below keep their place.
    if (s.adapterItems.size() == 1) {
        OptionsLabel(l.labelX1, y, l.valueX2, s.adapterItems[0]);
    } else if (s.adapterItems.size() > 1) {
        // The stored index may not fit the present list. The first adapter is then shown, without
        // changing the stored choice.
        const int chosen =
            CardAdapterSelect >= 0 && size_t(CardAdapterSelect) < s.adapterItems.size()
                ? CardAdapterSelect
                : 0;
        OptionsLabel(l.labelX1, y, l.labelX2, Msg(M_3g_gadapter));
        AddButton(&s, l.valueX1, y, l.valueX2, y + row, 0, PtrWord(s.adapterItems[size_t(chosen)]),
                  0, 0, BT_PUSH_VALUE, &UiTextUnselected, AdapterClick);
    }
    if (!hardware)
        OptionsLabel(l.labelX1, y += row, l.valueX2, Msg(M_3h_hvsnotav));

    y += row;
    // The label gives the depth of the buffer in use, while the highlighted button gives the
    // stored choice, so the two can differ.
    std::snprintf(s.depthLabel, sizeof s.depthLabel, Msg(M_3e_zbdopt_d),
                  DepthBitsOf(GraphicsState.presentParams.AutoDepthStencilFormat));
    OptionsLabel(l.labelX1, y, l.labelX2, s.depthLabel);
    const float w = (l.valueX2 - l.valueX1) / float(DEPTH_CLASSES);
    for (int i = 0; i < DEPTH_CLASSES; i++) {
        // An unavailable class gets no callback and cannot be picked. Availability is tested
        // before selection, so a stored class that is not offered still shows as unavailable.
        const bool offered = GraphicsState.depthClassAvailable[i] != 0;
        const UiColour* colour = !offered             ? &UiTextUnavailable
                                 : i == CardZbdSelect ? &UiTextSelected
                                                      : &UiTextUnselected;
        AddButton(&s, l.valueX1 + w * float(i), y, l.valueX1 + w * float(i + 1), y + row, i,
                  PtrWord(kDepthTexts[i]), 0, 0, BT_PUSH_VALUE, colour,
                  offered ? DepthClick : nullptr);
    }
    // The simple-track choice is offered only without hardware vertex shading, in the row under
    // the depth buttons.
    if (!hardware)
        ChoiceRow(&s, Msg(M_3a_smpltopt), y + row, &CardSimpleTrack, 3, s.simple,
                  SimpleTrackChanged, nullptr, CHOICE_PLAIN);
}

Screen* GraphicsOptionsUpdate(Screen* self)
{
    GraphicsOptionsScreen& s = Rec(self);
    bool draw = false;
    // The shared tab frame decides whether rows are wanted; when draw stays false, its result is
    // handed on unchanged.
    Screen* next = OptionsTabFrame(s, &draw);
    if (!draw)
        return next;
    ScreenTitle(Msg(M_3a_tit_grfx), 6, 0);
    FillTexts(s);
    float y = DrawDetailRows(s, kFirstRow);
    y = DrawFilterRows(s, y);
    y = DrawTextureRows(s, y);
    DrawDeviceRows(s, y);
    // The rows' clicks land between frames: the scene takes what the last frame's changed.
    if (OptionsHooks.sceneSettingsChanged)
        OptionsHooks.sceneSettingsChanged();
    return self;
}

}  // namespace

int DepthBitsOf(uint32_t depthFormat)
{
    // Only depth bits are counted, so a 24-bit format with stencil bits still gives 24. The 0 for
    // other formats matches none of the offered depths.
    switch (depthFormat) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
    }
}

int MipFilterButtons(int maxAnisotropy)
{
    // The result is how many of the values 1, 2, 4, 8 and 16 are shown: a limit of 8 gives four
    // buttons, ending at 8x, and a limit below 4 gives two.
    return maxAnisotropy > 15 ? 5 : maxAnisotropy > 7 ? 4 : maxAnisotropy > 3 ? 3 : 2;
}

Screen* GraphicsOptionsNew(Screen* parent, int flag)
{
    auto* s = new GraphicsOptionsScreen();
    ScreenInit(s, parent, GraphicsOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    s->flag = flag;
    // Only pointers to the descriptions are kept, so the adapter list must stay in place while
    // this screen exists.
    for (const AdapterRecord& a : Adapters)
        s->adapterItems.push_back(a.description);
    // Multisampling as the first adapter's hardware device offers it for the back buffer in
    // the window mode in use.
    if (GraphicsSystem && !Adapters.empty()) {
        // The 15 counts tried fit the 16 entries. Unsupported ones are skipped and the rest packed
        // in rising order, so support for 2, 4 and 8 gives aaCount 3.
        for (int n = 2; n <= 16; n++) {
            if (GraphicsSystem->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, BackBufferFormat,
                                                           Windowed, uint32_t(n)) == D3D_OK)
                s->aaCounts[s->aaCount++] = n;
        }
    }
    SetActiveScreen(s);
    return s;
}
