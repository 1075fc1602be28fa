// Options tab 1, Audio: the sound output's state, the volumes and boosts, where music plays,
// the song now playing with Skip and Select, the in-game music channel and the channels
// screen.
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/strings.h"
#include "screens/jukeboxscreen.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

namespace {

constexpr int kStatusLines = 3;
// Bytes of one status line, terminator included; snprintf cuts a longer translation to fit.
constexpr int kStatusSize = 32;
// Frames between the last change of the interface volume and the rebuild of the sample
// buffers, which hold the samples already scaled by that volume.
constexpr int kSampleRebuildFrames = 8;
constexpr int kMusicNameMax = 40;
constexpr float kFirstRow = -0.75f;
// The status lines stand right of the rows.
constexpr float kStatusX1 = 0.3f, kStatusX2 = 0.95f;

// Button values by which the one handler, AudioButtonClick, tells its three buttons apart.
enum AudioButton : int { AUDIO_SKIP = 1, AUDIO_SELECT = 2, AUDIO_CHANNELS = 3 };

// The texts are members and not locals, so the addresses given to rows, labels and the song dialog
// stay valid after the drawing or click function returns.
struct AudioOptionsScreen : Screen {
    // Updates left until the sample buffers are rebuilt; 0 means no rebuild is due.
    int SampleRebuildCountdown = 0;
    char status[kStatusLines][kStatusSize] = {};
    const char* offOn[2] = {};
    char musicPattern[176] = {};
};

// The cast is unchecked: pass only a screen made by AudioOptionsNew.
AudioOptionsScreen& Audio(Screen* s)
{
    return *static_cast<AudioOptionsScreen*>(s);
}

int VolumeChanged(Screen*, intptr_t, intptr_t)
{
    SetMusicVolume();
    SetCarVolume();
    return 0;
}

// Applies the volume at once but restarts the countdown on every change, so dragging the slider
// ends in one rebuild and not one per step.
int InterfaceVolumeChanged(Screen* owner, intptr_t, intptr_t)
{
    SetSoundVolume();
    Audio(owner).SampleRebuildCountdown = kSampleRebuildFrames;
    return 0;
}

// A null or empty name leaves the music as it is.
void MusicChosen(Screen*, const char* name, int)
{
    if (name && name[0])
        MusicPlayFile(name);
}

// "<music folder>\%s.ogg", a '%' of the folder doubled so that the name fills the one %s.
void BuildMusicPattern(AudioOptionsScreen& s)
{
    std::string p;
    // A folder "50%mix" gives "50%%mix\%s.ogg"; formatting turns the doubled sign back into one. A
    // null folder name adds nothing.
    for (const char* c = MusicFolderName(); c && *c; c++) {
        p += *c;
        if (*c == '%')
            p += '%';
    }
    p += "\\%s.ogg";
    CopyTextField(s.musicPattern, p.c_str(), int(sizeof s.musicPattern));
}

int AudioButtonClick(Screen* owner, intptr_t, intptr_t value)
{
    switch (value) {
    case AUDIO_SKIP: MusicStop(1); break;
    case AUDIO_SELECT:
        // The pattern must be built first, because the dialog is given the address of this buffer.
        BuildMusicPattern(Audio(owner));
        TextEntryDialog(owner, MusicChosen, Msg(M_3a_msc_sele), kMusicNameMax, 0, "", 0, ENTRY_LOAD,
                        Audio(owner).musicPattern);
        break;
    case AUDIO_CHANNELS:
        // Opens the channels screen only when no other child is open.
        if (!owner->child)
            JukeboxScreenNew(owner);
        break;
    default: break;
    }
    return 0;
}

int ChannelClick(Screen*, intptr_t, intptr_t channel)
{
    // A click on the channel already in use does not set it again.
    if (channel != Cfg.musicChannel)
        JukeboxSetChannel(int(channel));
    return 0;
}

const char* OnOff(bool on)
{
    return on ? Msg(M_3a_on_buttn) : Msg(M_3a_off_butt);
}

// An external file takes precedence over the jukebox. The range check then keeps a negative or
// outdated song index from reading outside the table.
const char* PlayingName()
{
    if (MusicExternal)
        return Msg(M_3a_selecbrk);
    const JukeboxTableSet& t = JukeboxTables;
    if (t.current < 0 || t.current >= t.songCount)
        return Msg(M_3a_noplybrk);
    return t.songs[t.current].name;
}

void DrawAudioRows(AudioOptionsScreen& s)
{
    const RowLayout& l = *CurrentRowLayout;
    const float row = l.rowHeight;
    // These messages serve as format strings, so a translation may hold one %s for the On or Off
    // word and no other conversion.
    std::snprintf(s.status[0], kStatusSize, Msg(M_3g_status_a), OnOff(SoundState != 0));
    std::snprintf(s.status[1], kStatusSize, Msg(M_3g_status_m), OnOff(MusicBuffer != nullptr));
    std::snprintf(s.status[2], kStatusSize, Msg(M_3g_status_c), OnOff(CarStreamBuffer != nullptr));
    for (int i = 0; i < kStatusLines; i++)
        OptionsLabel(kStatusX1, kFirstRow + float(i) * row, kStatusX2, s.status[i]);

    float y = kFirstRow;
    // The first row uses y as it stands; each later one advances y inside its own call, so a row
    // added or removed moves everything below it.
    SliderRow(&s, Msg(M_3a_carsndvl), y, &Cfg.carVolume, 0, 20, VolumeChanged);
    SliderRow(&s, Msg(M_3a_skidvboo), y += row, &Cfg.skidB, 0, 1, nullptr);
    SliderRow(&s, Msg(M_3g_windvboo), y += row, &Cfg.windB, 0, 1, nullptr);
    SliderRow(&s, Msg(M_3g_echovboo), y += row, &Cfg.echoB, 0, 1, nullptr);
    SliderRow(&s, Msg(M_3a_mscvolum), y += row, &Cfg.musicVolume, 0, 20, VolumeChanged);
    SliderRow(&s, Msg(M_3g_msgvolum), y += row, &Cfg.beepsVolume, 0, 20, InterfaceVolumeChanged);

    // Filled on each draw, so the words follow the current language. The index is the setting's
    // value: 0 off, 1 on.
    s.offOn[0] = Msg(M_3a_smlofbrk);
    s.offOn[1] = Msg(M_3a_smlonbrk);
    // Together with the step in the next call this leaves one blank row.
    y += row;
    CycleRow(&s, Msg(M_3a_mscsetup), y += row, &Cfg.musicSetup, 2, s.offOn, nullptr, nullptr);
    CycleRow(&s, Msg(M_3a_mscracin), y += row, &Cfg.musicGame, 2, s.offOn, nullptr, nullptr);
    CycleRow(&s, Msg(M_3a_mscrplay), y += row, &Cfg.musicReplay, 2, s.offOn, nullptr, nullptr);

    y += 2 * row;
    OptionsLabel(l.labelX1, y, l.labelX2, PlayingName());
    const float mid = (l.valueX1 + l.valueX2) * 0.5f;
    AddButton(&s, l.valueX1, y, mid, y + row, AUDIO_SKIP, PtrWord(Msg(M_3a_msc_skip)), 0, 0,
              BT_PUSH_VALUE, &UiTextUnselected, AudioButtonClick);
    AddButton(&s, mid, y, l.valueX2, y + row, AUDIO_SELECT, PtrWord(Msg(M_3a_msc_sele)), 0, 0,
              BT_PUSH_VALUE, &UiTextUnselected, AudioButtonClick);

    // Channel 0 is the setup screens' own.
    y += 2 * row;
    OptionsLabel(l.labelX1, y, l.labelX2, Msg(M_3a_ingmmusc));
    const JukeboxTableSet& t = JukeboxTables;
    // Stops at the lower of the loaded count and JUKEBOX_CHANNELS. The first button shares its
    // line with the label.
    for (int c = 1; c < t.channelCount && c < JUKEBOX_CHANNELS; c++, y += row)
        AddButton(&s, l.valueX1, y, l.valueX2, y + row, c, PtrWord(t.channelNames[c]), 0, 0,
                  BT_PUSH_VALUE, c == Cfg.musicChannel ? &UiTextSelected : &UiTextUnselected,
                  ChannelClick);

    AddButton(&s, 0.6f, 0.85f, 0.95f, 0.95f, AUDIO_CHANNELS, PtrWord(Msg(M_3a_channels)), 0, 0,
              BT_PUSH_VALUE, &UiTextUnselected, AudioButtonClick);
}

Screen* AudioOptionsUpdate(Screen* self)
{
    AudioOptionsScreen& s = Audio(self);
    // The test for 0 comes before the decrement, so an idle countdown stays at 0. Set to 8, it
    // triggers on the eighth update while the screen is open.
    if (s.open && s.SampleRebuildCountdown != 0 && --s.SampleRebuildCountdown == 0) {
        SampleBuffersRelease();
        SampleBuffersCreate();
    }
    bool draw = false;
    // The shared tab frame decides whether this tab draws; when it does not, its return value is
    // the next screen.
    Screen* next = OptionsTabFrame(s, &draw);
    if (!draw)
        return next;
    ScreenTitle(Msg(M_3a_tit_audi), 6, 0);
    DrawAudioRows(s);
    return self;
}

}  // namespace

// ScreenInit has to run before SetActiveScreen, so that the active screen already has its update,
// key and mouse functions.
Screen* AudioOptionsNew(Screen* parent)
{
    auto* s = new AudioOptionsScreen();
    ScreenInit(s, parent, AudioOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(s);
    return s;
}
