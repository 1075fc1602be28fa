// The garage screen: the car on its stand, the buttons round it, its keys, and the edit
// callbacks the setup pages call after a control changed the car's setup or colours.
#include "screens/garage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/livecar.h"
#include "net/bundle.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carread.h"
#include "physics/carsetup.h"
#include "physics/condition.h"
#include "physics/setup.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/joinrecord.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/racingline.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "render/batch.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/frame.h"
#include "render/sharedtextures.h"
#include "render/wheeldraw.h"
#include "render/wireshapes.h"
#include "replay/telemetry.h"
#include "screens/carinfo.h"
#include "screens/carselect.h"
#include "screens/menusettings.h"
#include "sound/carmixer.h"
#include "track/services.h"
#include "track/world.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Shows the selected car and lets the user turn it, edit its setup and colours, and join, leave or
// spectate a race from there. GarageNew loads the car and GarageUpdate then runs each frame: it
// retries a waiting action, handles closing, reloads when the selected name changes, lays out the
// controls and draws the car. Edits go to the car first and are then copied to the screen record,
// or undone from it when a built-in entry is chosen. The setup and colour choices are shared
// through SetupChoice and ColoursChoice, where index -1 means a personal file.
Car* GarageCar = nullptr;
GarageScreen* GarageScreenPtr = nullptr;
int GarageForceDisplay = 0;
float GarageCameraDistance = 0.0f;

namespace {

// Heading snaps of Ctrl+Shift with "Stop", "<" and ">" (16-bit angles).
constexpr uint16_t kSnapHeadings[3] = {0, 8192, 0xE000};
// Heading change per game millisecond while turning: one turn in 16.384 s.
constexpr uint32_t kTurnPerMs = 4;
// Frames before a colour change rebuilds the skin or the wheels.
constexpr int kColourRebuildFrames = 8;
// The suspension view's camera distance (m).
constexpr float kSuspensionCamera = 6.0f;

// The suspension view's orthographic cameras: view axes (rows, 16.16) and eye (m); the car
// at heading 0 faces +y, so the first looks at its nose and the second at its right side.
struct SuspensionCamera {
    FxMatrix rows;
    float eye[3];
};
constexpr int32_t kOne = 65536;
constexpr SuspensionCamera kSuspensionCameras[2] = {
    {{{{-kOne, 0, 0}, {0, 0, kOne}, {0, -kOne, 0}}}, {-3.5f, 0.0f, -2.0f}},
    {{{{0, kOne, 0}, {0, 0, kOne}, {-kOne, 0, 0}}}, {0.0f, 3.5f, 0.0f}},
};

// The one garage record, reused at each opening. GarageScreenPtr points to it only from GarageNew
// until CloseGarage, so that pointer tells whether a garage is open.
GarageScreen garage;

GarageScreen& Self(Screen* s)
{
    return *static_cast<GarageScreen*>(s);
}

// The driver profile's selected car (a display name of the car table), "" when none.
const char* SelectedCar()
{
    return MenuSettings.SelectedCar ? MenuSettings.SelectedCar : "";
}

bool LocalPlayerRacing()
{
    return CurrentRace && LocalPlayerInRace(*CurrentRace);
}

// Without an index to look at, the choice counts as built-in, and edits are then refused.
int PersonalSetup()
{
    return SetupChoice.index && *SetupChoice.index == -1;
}

int PersonalColours()
{
    return ColoursChoice.index && *ColoursChoice.index == -1;
}

// Deleting null does nothing, so this may be called with no car loaded. The pointer is cleared
// because the rest of the screen tests it to learn whether a car exists.
void FreeGarageCar()
{
    delete GarageCar;
    GarageCar = nullptr;
}

// The driver figure's part-animation index of the profile (its driver look).
int DriverPose()
{
    // A negative look becomes 0 because the callers pass -1 themselves for a hidden driver.
    return Player.driverLook < 0 ? 0 : Player.driverLook;
}

// The colours choice of the profile's entry for the selected car; with a personal entry its
// file is read into the colours copy (a failure clears the entry).
void TakeProfileColours(GarageScreen& g)
{
    // The index and file name are set before ApplyColourChoice, which works from them. A profile
    // without an entry for this car gives built-in scheme 0 and an empty name.
    PlayerCarEntry* entry = SelectedPlayerCarEntry();
    if (ColoursChoice.index)
        *ColoursChoice.index = entry ? entry->value : 0;
    if (ColoursChoice.name && ColoursChoice.nameSize > 0)
        CopyTextField(ColoursChoice.name, entry && entry->value == -1 ? entry->skin : "",
                      ColoursChoice.nameSize);
    if (ApplyColourChoice(g) && entry)
        ClearPlayerCarEntry(entry);
}

void CloseGarage(GarageScreen& g)
{
    // Closed from outside (the program quitting, the parent closing) the buttons' saves did
    // not run: keep the user's edits.
    SavePendingSetup(g);
    // The pointer is cleared and the car freed only after both saves.
    SavePendingColours(g);
    GarageScreenPtr = nullptr;
    FreeGarageCar();
    GarageCameraDistance = 0.0f;
    GarageForceDisplay = 0;
    // Pairs with the PushClearMode in GarageNew, under the same condition.
    if (GraphicsWanted)
        PopClearMode();
    // During the first start the sequence saves the configuration itself when it finishes.
    if (!g.firstStart && MenuSettings.SaveConfig)
        MenuSettings.SaveConfig();
    if (TrackWorld)
        ApplyLightScheme(0);
    if (RaceScreen)
        InitEchoLines();
    FileListFree(&g.setups);
    FileListFree(&g.colours);
}

// Codes 2 and 3 are the join and spectate requests kept by GarageTabClicked. Code 1, and a car
// change still under way, both show OK.
const char* PendingButtonText(const GarageScreen& g)
{
    if (g.pendingAction == 2)
        return Msg(M_3g_join_btn);
    if (g.pendingAction == 3)
        return Msg(M_3g_spec_btn);
    return "OK";
}

int ForceToggle(Screen* owner, intptr_t, intptr_t value)
{
    return GarageViewToggle(owner, 0, value);
}

// The two buttons send valueOff and valueOff + 1, so two rows can share a callback: the driver row
// sends 0 or 1 and the fuel row 2 or 3, from which GarageToggle subtracts 2. The button of the
// present state has the selected colour.
void ToggleRow(GarageScreen& g, const char* label, float y, int state, int valueOff,
               ButtonCallback callback, const char* off, const char* on)
{
    AddButton(&g, -0.95f, y, -0.8f, y + 0.045f, 0, PtrWord(label), 0, 0, BT_LABEL, &UiTitleGrey,
              nullptr);
    AddButton(&g, -0.8f, y, -0.72f, y + 0.045f, valueOff, PtrWord(off), 0, 0, BT_PUSH,
              state ? &UiTextUnselected : &UiTextSelected, callback);
    AddButton(&g, -0.72f, y, -0.64f, y + 0.045f, valueOff + 1, PtrWord(on), 0, 0, BT_PUSH,
              state ? &UiTextSelected : &UiTextUnselected, callback);
}

int DropButton(Screen*, intptr_t, intptr_t)
{
    GarageDrop();
    return 0;
}

void LeftColumn(GarageScreen& g)
{
    const char* off = Msg(M_3a_off_butt);
    const char* on = Msg(M_3a_on_buttn);
    ToggleRow(g, Msg(M_3a_drvr_hdr), -0.85f, g.driverShown, 0, GarageToggle, Msg(M_3a_out_butt),
              Msg(M_3a_in_buttn));
    ToggleRow(g, Msg(M_3g_fuel_hdr), -0.8f, g.fuelShown, 2, GarageToggle, Msg(M_3a_out_butt),
              Msg(M_3a_in_buttn));
    ToggleRow(g, Msg(M_3a_frce_hdr), -0.75f, GarageForceDisplay, 0, ForceToggle, off, on);
    ToggleRow(g, Msg(M_3g_susp_hdr), -0.7f, g.suspensionView, 2, GarageViewToggle, off, on);
    const float y = -0.65f;
    // While the car turns, one stop button (value 2) takes the place of the two arrows (values 3
    // and 4).
    if (g.turning) {
        AddButton(&g, -0.95f, y, -0.8f, y + 0.045f, 2, PtrWord(Msg(M_3a_stop_btn)), 0, 0, BT_PUSH,
                  &UiTextUnselected, GarageKey);
    } else {
        AddButton(&g, -0.95f, y, -0.875f, y + 0.045f, 3, PtrWord("<"), 0, 0, BT_PUSH,
                  &UiTextUnselected, GarageKey);
        AddButton(&g, -0.875f, y, -0.8f, y + 0.045f, 4, PtrWord(">"), 0, 0, BT_PUSH,
                  &UiTextUnselected, GarageKey);
    }
    AddButton(&g, -0.8f, y, -0.64f, y + 0.045f, 0, PtrWord(Msg(M_3a_drop_btn)), 0, 0, BT_PUSH,
              &UiTextUnselected, DropButton);
}

// A driver in the race goes through GarageTabClicked, which may have to send the car change to the
// session. Someone not in the race can simply close the garage with GarageKey, which is why the
// spectate button does just that for them.
void SessionButtons(GarageScreen& g)
{
    const char* car = SelectedCar()[0] ? SelectedCar() : Msg(M_3a_car_caps);
    AddButton(&g, 0.55f, -0.95f, 0.95f, -0.88f, 1, PtrWord(car), 0, 0, BT_PUSH, &UiTextUnselected,
              GarageKey);
    if (GameMode == GAME_MODE_LIVE && GarageCar) {
        // A non-null text means the join countdown is still running; it is then shown as an
        // inactive button in place of OK or Join.
        const char* countdown = RaceTimeText(Msg(M_3g_join_btn));
        if (LocalPlayerRacing()) {
            if (countdown)
                BackButtonStyled(&g, 0, nullptr, countdown, &UiTextUnavailable);
            else
                OkButton(&g, 1, GarageTabClicked);
            RightButton(&g, 3, GarageTabClicked, Msg(M_3g_spec_btn), 0);
        } else {
            if (countdown)
                BackButtonStyled(&g, 0, nullptr, countdown, &UiTextUnavailable);
            else
                BackButton(&g, 2, GarageTabClicked, Msg(M_3g_join_btn));
            RightButton(&g, 0, GarageKey, Msg(M_3g_spec_btn), 0);
        }
        return;
    }
    if (LocalPlayerRacing())
        OkButton(&g, 1, GarageTabClicked);
    else
        OkButton(&g, 0, GarageKey);
}

CarInfoCallbacks EditCallbacks()
{
    CarInfoCallbacks c;
    c.passengerChanged = PassengerChanged;
    c.setupFlagChanged = SetupFlagChanged;
    c.setupValueChanged = SetupValueChanged;
    c.bodyColourChanged = BodyColourChanged;
    c.wheelColourChanged = WheelColourChanged;
    c.tyreChanged = TyreChanged;
    c.diffChanged = DiffChanged;
    c.configurationChanged = ConfigurationChanged;
    c.pitSettingsChanged = PitSettingsChanged;
    c.skinFileButton = SkinFileButton;
    return c;
}

// A counter at 0 is idle. ColourChanged sets it to 8, and the rebuild happens on the pass that
// brings it from 1 to 0, so a run of quick colour changes shares one rebuild.
void CountDowns(GarageScreen& g)
{
    if (g.skinReload > 0 && --g.skinReload == 0)
        GarageReloadSkin(g);
    if (g.wheelRebuild > 0 && --g.wheelRebuild == 0 && GarageCar) {
        FreeCarWheelModels(*GarageCar);
        if (GraphicsWanted)
            BuildCarWheelModels(*GarageCar);
    }
}

void DrawGarageCar(GarageScreen& g)
{
    Car& car = *GarageCar;
    if (g.suspensionView) {
        // The car is stepped with no track world, so the physics does not meet the loaded track.
        // The pointer must be put back before anything else uses the world.
        World* world = TrackWorld;
        TrackWorld = nullptr;
        // A negative frame time is taken as 0, since the cast to unsigned would turn it into an
        // enormous step. The step runs even on frames that are not drawn.
        CarCatchUp(&car, uint32_t(FrameGameMs > 0 ? FrameGameMs : 0), false);
        TrackWorld = world;
        if (!NoDrawFrame && GraphicsWanted) {
            // In a view 12 m wide each eye stands 3.5 m to the right of the car, the front
            // view's 2 m lower: the front view shows at the top left and the side view below
            // it, each beside an axle's diagram. A window wider than 4:3 widens the view
            // rather than cutting the 9 m of its height, which would cut off the front view.
            const float halfWidth = GarageCameraDistance * std::max(1.0f, ScreenRatio * 0.75f);
            // At 4:3 or narrower the half width stays 6 m. At 16:9 it is 6 x 1.778 x 0.75, about 8
            // m.
            for (const SuspensionCamera& c : kSuspensionCameras)
                CarDrawOrtho(car, c.rows, c.eye, halfWidth);
            SetViewportRect(0, 0, 0, 0);
        }
        DrawLiveCarInfo(&car, 1, -0.2f, -0.96f, 0.9f, 0.66f);
        DrawLiveCarInfo(&car, 0, -0.2f, -0.28f, 0.9f, 0.66f);
        return;
    }
    if (NoDrawFrame || !GraphicsWanted)
        return;
    const float rect[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    CarDrawPreview(car, g.heading, g.lightOffset, 0.0f, 0.0f, 0.5f, int32_t(6.0f * 65536.0f), rect);
}

// Returns null once the garage has closed and itself otherwise. The order of the early returns
// matters: the later parts rely on no action pending, no child in the way and, near the end, a
// loaded car.
Screen* GarageUpdate(Screen* self)
{
    GarageScreen& g = Self(self);
    // A skin conversion takes the whole frame, one step at a time; even a close request waits
    // until its count is back to 0.
    if (g.skinConvertCount > 0) {
        GarageSkinConvertStep(g);
        return self;
    }
    // An action chosen while a guest was connecting is carried out here once that is over. It
    // comes before the open test so that a close it causes takes effect in this same frame.
    if (!GuestConnecting && g.pendingAction)
        GarageTabClicked(&g, 0, g.pendingAction);
    if (!g.open) {
        CloseGarage(g);
        return nullptr;
    }
    // Set by GarageNew when the garage opens outside a session. This one frame ends before the
    // child runs or anything is drawn.
    if (g.skipFrame) {
        g.skipFrame = 0;
        return self;
    }
    ScreenRunChild(self);
    if (ScreenIsBusy(self) || QuitRequested)
        return self;

    const bool carSelected = SelectedCar()[0] != 0;
    ScreenTitle(carSelected ? SelectedCar() : "", 6, 1);
    // With neither a selected nor a loaded car there is nothing to show, so the garage closes. In
    // the first-start sequence it stays, because the sequence decides when the page ends.
    if (!carSelected && !GarageCar) {
        if (!g.firstStart)
            ScreenClose(self);
        return self;
    }
    // While an action or a car change is pending, only an inactive button is shown. If the local
    // player drops out of the race during a car change, the garage closes instead of waiting on.
    if (g.pendingAction || g.carChangePending) {
        BackButtonStyled(&g, 0, nullptr, PendingButtonText(g), &UiTextUnavailable);
        if (g.carChangePending && !LocalPlayerRacing())
            ScreenClose(self);
        return self;
    }
    // The car selection only stores a name; the difference from the loaded name is what triggers
    // the reload. Setup choice and change flags are reset first because they belong to the
    // previous car.
    if (carSelected && !EqualNoCase(SelectedCar(), g.carName)) {
        if (SetupChoice.index)
            *SetupChoice.index = 0;
        if (SetupChoice.name && SetupChoice.nameSize > 0)
            SetupChoice.name[0] = 0;
        g.setupChanged = 0;
        g.coloursChanged = 0;
        // Must come before the load, which reads the colour index and, for a personal scheme, the
        // colour record.
        TakeProfileColours(g);
        // The load stores the name even when it fails, so a car that cannot be read is not tried
        // again on every frame.
        GarageLoadCar(g, SelectedCar());
    }
    if (!g.firstStart)
        SessionButtons(g);
    // The setup rows are still laid out when the car could not be loaded, but nothing below them
    // can run without it.
    if (!GarageCar) {
        GarageSetupRows(g);
        return self;
    }
    CountDowns(g);
    if (!g.suspensionView)
        GarageColourRows(g);
    LeftColumn(g);
    if (!g.firstStart)
        CarInfoPages(&g, EditCallbacks(), &g.colourRecord, GarageCar, g.aiFuelPerLap);
    GarageSetupRows(g);
    // Keeps the index between -1 and the last built-in setup. With three setups an index of 7
    // becomes 2; with none, last is -1 and the index becomes 0, so that it is not mistaken for a
    // personal file.
    if (GarageCar && SetupChoice.index) {
        const int last = int(GarageCar->Setups.size()) - 1;
        if (*SetupChoice.index > last)
            *SetupChoice.index = last < 0 ? 0 : last;
        if (*SetupChoice.index < -1)
            *SetupChoice.index = -1;
    }
    if (!GarageCar)
        return self;
    // The 16-bit heading wraps by itself in both directions. A 16 ms frame turns the car by 64
    // units, about a third of a degree.
    if (FrameGameMs > 0) {
        const uint32_t turn = kTurnPerMs * uint32_t(FrameGameMs);
        if (g.turning == 1)
            g.heading = uint16_t(g.heading + turn);
        else if (g.turning == 2)
            g.heading = uint16_t(g.heading - turn);
    }
    if (GraphicsWanted)
        NumberPlatesBuild();
    // Set on each frame because the fuel toggle only stores its flag. With the fuel out, the car
    // stands with an empty tank.
    SetCarFuel(*GarageCar, g.fuelShown ? Cfg.fuelStart : 0);
    DrawGarageCar(g);
    return self;
}

// Keys are ignored during the first start, where the sequence's buttons lead on, and while a
// request is pending.
void GarageKeyPress(Screen* self, int code)
{
    GarageScreen& g = Self(self);
    if (g.carChangePending || g.pendingAction || g.firstStart)
        return;
    switch (code) {
    case '\r':
    case 27:
    case 'q':
    case 'Q':
    case 'x':
    case 'X':
        // Closing by key takes the same route as the OK button: a driver in the race must submit
        // the car, others just close.
        if (LocalPlayerRacing())
            GarageTabClicked(self, 0, 1);
        else
            GarageKey(self, 0, 0);
        break;
    case ' ': GarageDrop(); break;
    case 'f':
    case 'F': GarageForceDisplay = !GarageForceDisplay; break;
    case 'h':
    case 'H': ScreenDefaultKeys(self, code); break;
    case 'o':
    case 'O':
        if (GarageCar) {
            std::string message;
            WriteCarInfo(*GarageCar, &message);
            AddMessage(message.c_str(), MSG_COLOUR_NORMAL);
        }
        break;
    case 't':
    case 'T':
    case '/': ScreenDefaultKeys(self, code); break;
    default: break;
    }
}

// Unlike the keys, the mouse stays active during the first start, since the page's controls are
// needed there.
int GarageMouse(Screen* self, const MouseState& mouse)
{
    GarageScreen& g = Self(self);
    if (g.carChangePending || g.pendingAction)
        return 0;
    return ScreenDefaultMouse(self, mouse);
}

// The garage's edit callbacks: the record the car uses has changed; on a built-in entry the
// change is undone from the copy.
GarageScreen* EditOwner(Screen* owner)
{
    // Null tells an edit callback to do nothing, as there is no car to edit.
    return owner && GarageCar ? &Self(owner) : nullptr;
}

// Returns true when the edit must not stand. The screen's copy still holds the values from before
// the edit, so writing it back to the car undoes the change.
bool RefuseBuiltinSetup(GarageScreen& g)
{
    if (PersonalSetup())
        return false;
    SetupIsDefault(g);
    GarageCar->Setup = g.setup;
    return true;
}

// The car's setup is the edited one. It is copied to the screen record, which serves as the undo
// copy for a later refusal, and then applied to the physics.
void SetupEdited(GarageScreen& g)
{
    g.setupChanged = 1;
    g.setup = GarageCar->Setup;
    ApplyGarageSetup(g);
}

}  // namespace

Screen* GarageNew(Screen* parent, int firstStart)
{
    // The lists are released before the record is overwritten, as the assignment would otherwise
    // lose what they hold.
    FileListFree(&garage.setups);
    FileListFree(&garage.colours);
    garage = GarageScreen();
    GarageScreenPtr = &garage;
    ResetListener();
    ScreenInit(&garage, parent, GarageUpdate, GarageKeyPress, GarageMouse, "garage", 1);
    garage.firstStart = firstStart;
    if (!firstStart && GameMode == GAME_MODE_NONE)
        garage.skipFrame = 1;
    if (GraphicsWanted)
        PushClearMode(1);
    const int index = CarIndexByName(SelectedCar());
    // The car code, the list and both choices are filled in before the load, because a personal
    // setup or scheme is handed to the car reader from this record.
    if (index >= 0) {
        CopyTextField(garage.carCode, CarModelTable[index].code, sizeof garage.carCode);
        GarageSetupList(garage);
        ApplySetupChoice(garage);
        TakeProfileColours(garage);
        GarageLoadCar(garage, SelectedCar());
    }
    SetActiveScreen(&garage);
    // Without a car the choice falls back to built-in setup 0 and the records are blanked, and the
    // car selection opens over the garage.
    if (!GarageCar) {
        if (SetupChoice.index)
            *SetupChoice.index = 0;
        garage.setup = CarSetup{};
        garage.colourRecord = CarColourRecord{};
        // The first-start sequence owns its page and draws its buttons over it: no car
        // selection opens over them there.
        if (!firstStart)
            GarageKey(&garage, 0, 1);
    }
    return &garage;
}

// Replaces the garage's car with the named one and returns whether it loaded. The old car is freed
// first, so after a failure there is no car at all, the car code is empty and the fuel estimate is
// 0.
bool GarageLoadCar(GarageScreen& g, const char* carName)
{
    const int partAnim = g.driverShown ? DriverPose() : -1;
    FreeGarageCar();
    g.carCode[0] = 0;
    g.aiFuelPerLap = 0.0f;
    CopyTextField(g.carName, carName ? carName : "", sizeof g.carName);
    g.setupsFirstRow = 0;
    g.coloursFirstRow = 0;
    const int index = CarIndexByName(g.carName);
    // A name that is not in the car table ends here; the colour slots are scanned with no car, as
    // they are after a failed read.
    if (index < 0) {
        ColourSlotScan(nullptr);
        return false;
    }
    char path[64];
    std::snprintf(path, sizeof path, "data\\veh\\%s.veh", CarModelTable[index].code);
    LogPrintf("Garage : %s", path);

    const int setupIndex = SetupChoice.index ? *SetupChoice.index : 0;
    const int colourIndex = ColoursChoice.index ? *ColoursChoice.index : 0;
    // Nine bytes for an eight-byte plate: the last stays 0 and ends the text.
    char plate[9] = {};
    std::memcpy(plate, LocalPlayer.plate, 8);
    Car* car = new Car;
    car->IsPreview = 1;
    // Index -1 passes the personal record along with it; for a built-in entry the pointer is null
    // and the reader takes the index. Other negative setup indices are read as 0.
    const bool ok = ReadCarFile(*car, path, CARREAD_RIGHT_HAND, partAnim,
                                setupIndex == -1 ? -1 : (setupIndex < 0 ? 0 : setupIndex),
                                setupIndex == -1 ? &g.setup : nullptr, colourIndex,
                                colourIndex == -1 ? &g.colourRecord : nullptr, 0, plate);
    if (!ok) {
        delete car;
        ColourSlotScan(nullptr);
        return false;
    }
    GarageCar = car;
    CopyTextField(g.carCode, CarModelTable[index].code, sizeof g.carCode);
    // The handbrake is set both as the car's value and as its 16-bit input, so the two agree at
    // fully on.
    car->Handbrake = 1.0f;
    car->CarInputs[CAR_INPUT_HANDBRAKE] = 65535;
    // The reader takes the first setup for an index beyond the list: the choice is clamped
    // to the last instead, and the car follows it.
    ApplySetupChoice(g);
    // The colour page edits this record, so it starts from the colours the car was really given.
    if (CarDrawData* draw = FindCarDrawData(*car))
        g.colourRecord = draw->colour;
    GarageSetupList(g);
    const Path* timing = WorldPath();
    // The fuel estimate comes from the AI path made for this car and track. The file is opened
    // against the track's node count, and without a timing path or a readable file the estimate
    // stays 0.
    if (TrackWorld && TrackWorld->TimingPath && timing && timing->NodeCount > 0) {
        std::string file, code;
        AiPath line;
        if (AiPathCarName(file, code, g.carName) &&
            AiPathLoad(line, file.c_str(), timing->NodeCount)) {
            g.aiFuelPerLap = line.Header.FuelPerLap;
            AiPathFree(line);
        }
    }
    ColourSlotScan(car);
    return true;
}

// Drops the wheel and body models, then scans the colour slots again. GarageReloadGraphics drops
// the same models but leaves the slots alone.
void GarageReloadSkin(GarageScreen&)
{
    if (!GarageCar)
        return;
    FreeCarWheelModels(*GarageCar);
    FreeCarRenderModels(*GarageCar);
    ColourSlotScan(GarageCar);
}

// The mass is worked out after the setup is applied, so that it reflects the new setup. Edits need
// both steps in this order.
void ApplyGarageSetup(GarageScreen&)
{
    if (!GarageCar)
        return;
    ApplyCarSetup(*GarageCar, false);
    CarUpdateMass(*GarageCar);
}

void GarageReloadGraphics()
{
    if (GarageCar) {
        FreeCarWheelModels(*GarageCar);
        FreeCarRenderModels(*GarageCar);
    }
}

void GarageRefreshLists()
{
    if (GarageScreenPtr)
        GarageSetupList(*GarageScreenPtr);
}

// Acts only while a car change is pending; a garage the user is still working in stays open.
void GarageClose()
{
    if (GarageScreenPtr && GarageScreenPtr->carChangePending)
        ScreenClose(GarageScreenPtr);
}

// Edits are saved before the name is replaced, while the selection still names the car they belong
// to. The new car is not loaded here; GarageUpdate does that when it sees the name differ. A null
// name changes no selection.
void GarageCarChosen(const char* name)
{
    if (GarageScreenPtr) {
        SavePendingSetup(*GarageScreenPtr);
        SavePendingColours(*GarageScreenPtr);
    }
    if (name && MenuSettings.SelectedCar && MenuSettings.SelectedCarSize > 0)
        CopyTextField(MenuSettings.SelectedCar, name, MenuSettings.SelectedCarSize);
    if (MenuSettings.SaveConfig)
        MenuSettings.SaveConfig();
}

// The value picks the command: 0 closes, 1 opens the car selection, 2 to 4 stop or turn the car,
// and 6 to 9 set the order of the lists.
int GarageKey(Screen* owner, intptr_t, intptr_t value)
{
    GarageScreen& g = Self(owner);
    switch (value) {
    case 0:
        // A driver in the race cannot close this way and has to use GarageTabClicked.
        if (LocalPlayerRacing())
            break;
        SavePendingSetup(g);
        SavePendingColours(g);
        ScreenClose(owner);
        break;
    case 1:
        // The suspension view is left before the selection opens, camera distance included. A
        // second click does not open another selection over the first.
        g.suspensionView = 0;
        GarageCameraDistance = 0.0f;
        if (!owner->child)
            ScreenSetChild(owner, OpenCarSelect(owner));
        break;
    case 2:
    case 3:
    case 4:
        // With Ctrl and Shift held the car jumps to a fixed heading: value 2 gives 0, value 3
        // gives 8192 or 45 degrees, and value 4 gives 0xE000 or 315 degrees.
        if (CtrlState && ShiftState) {
            g.turning = 0;
            g.heading = kSnapHeadings[value - 2];
        } else {
            // Value 2 gives 0 and stops the car, 3 gives 1 for a growing heading and 4 gives 2 for
            // a falling one, as GarageUpdate expects.
            g.turning = int(value) - 2;
        }
        break;
    case 6:
    case 7:
    case 8:
    case 9: {
        // Bit 0x02 orders the setups by name, 0x10 the colours.
        const int bit = value < 8 ? 0x02 : 0x10;
        // Even values set the bit and odd ones clear it: 6 and 7 for the setups, 8 and 9 for the
        // colours. The list is then built again in the new order.
        if (value == 6 || value == 8)
            Cfg.editorOptions |= bit;
        else
            Cfg.editorOptions &= ~bit;
        GarageSetupList(g);
        break;
    }
    default: break;
    }
    return 0;
}

// Carries out OK (1), join (2) or spectate (3). Edits are saved first in each case, so they are
// kept even if the action has to wait or is refused.
int GarageTabClicked(Screen* owner, intptr_t, intptr_t value)
{
    GarageScreen& g = Self(owner);
    SavePendingSetup(g);
    SavePendingColours(g);
    // The action is remembered and GarageUpdate calls this again when the guest has finished
    // connecting. The stored code is cleared below before acting, so it runs once.
    if (GuestConnecting) {
        g.pendingAction = int(value);
        return 0;
    }
    g.pendingAction = 0;
    if (value == 1) {
        // OK does nothing while the join countdown runs, nor for someone who is not in the race.
        if (!LocalPlayerRacing() || RaceTimeText(Msg(M_3g_join_btn)))
            return 0;
        if (SessionFalseStart) {
            AddMessage(Msg(M_3h_falsesta), MSG_COLOUR_ERROR);
            return 0;
        }
        const int local = FirstLocalSlotIndex(*CurrentRace);
        PlayerSlot* slot = local >= 0 ? &CurrentRace->Slots[local] : nullptr;
        // Changed pit settings are sent before the start check, so they go out even when the car
        // change is then refused. The flag is cleared only once the packet is queued; without a
        // slot it stays set.
        if (g.pitChanged && slot) {
            const uint8_t packet[8] = {
                PKT_PIT_SETTINGS, slot->Join.PlayerId, 0,           0, Cfg.fuelStart,
                Cfg.fuelPit,      Cfg.tyreLimit,       Cfg.strategy};
            QueueGamePacket(packet, int(sizeof packet));
            g.pitChanged = 0;
        }
        if (StartIsBlocked()) {
            AddMessage(Msg(M_3a_autojblk), MSG_COLOUR_ERROR);
            return 0;
        }
        if (g.carChangePending)
            return 0;
        // If the join request was made, the garage stays open, locked, until GarageClose or the
        // loss of the slot closes it. Otherwise there is nothing to wait for and it closes now.
        if (slot && PlayerSlotJoin(slot, 0, SelectedCar())) {
            g.carChangePending = 1;
            SetCarTypeFlags();
        } else {
            ScreenClose(owner);
        }
        return 0;
    }
    if (value == 2) {
        // Outside a live session, or with no car selected, joining does nothing and the garage
        // stays open.
        if (GameMode == GAME_MODE_LIVE && SelectedCar()[0]) {
            TryJoinRace();
            ScreenClose(owner);
        }
    } else if (value == 3) {
        RequestSpectate();
        ScreenClose(owner);
    }
    return 0;
}

void GarageDrop()
{
    if (!GarageCar)
        return;
    // The car is reset and placed with no track world, so it lands on the stand and not on the
    // track. The pointer is restored straight after.
    World* world = TrackWorld;
    TrackWorld = nullptr;
    ResetCarState(*GarageCar);
    PlaceCar(*GarageCar, 0.0f, false, false);
    TrackWorld = world;
    // Put on again after the reset, as when the car was first loaded.
    GarageCar->Handbrake = 1.0f;
    GarageCar->CarInputs[CAR_INPUT_HANDBRAKE] = 65535;
}

int GarageToggle(Screen* owner, intptr_t, intptr_t value)
{
    GarageScreen& g = Self(owner);
    // Values 2 and 3 are the fuel row's out and in. Storing the flag is enough, since GarageUpdate
    // sets the fuel on each frame.
    if (value >= 2) {
        g.fuelShown = int(value) - 2;
        return 0;
    }
    if (int(value) == g.driverShown)
        return 0;
    g.driverShown = int(value);
    if (GarageCar) {
        // The new pose index goes into the draw data before the old part animations are freed; the
        // setup is then applied again to the changed car.
        if (CarDrawData* draw = FindCarDrawData(*GarageCar))
            draw->partAnimIndex = g.driverShown ? DriverPose() : -1;
        FreePartAnims(*GarageCar);
        ApplyGarageSetup(g);
    }
    return 0;
}

int GarageViewToggle(Screen* owner, intptr_t, intptr_t value)
{
    GarageScreen& g = Self(owner);
    if (value < 2) {
        GarageForceDisplay = int(value);
        return 0;
    }
    // Values 2 and 3 turn the suspension view off and on. The camera distance follows the view: 6
    // m while it is on, 0 otherwise.
    if (int(value) - 2 != g.suspensionView) {
        g.suspensionView = int(value) - 2;
        GarageCameraDistance = g.suspensionView ? kSuspensionCamera : 0.0f;
    }
    return 0;
}

// The control has already written its new value into the car's setup, so nothing is changed here:
// the edit is either undone or taken over into the screen's copy.
int SetupValueChanged(Screen* owner, intptr_t, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    SetupEdited(*g);
    return 0;
}

int SetupFlagChanged(Screen* owner, intptr_t value, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    CarSetup& s = GarageCar->Setup;
    const uint8_t before = g->setup.flags;
    static constexpr uint8_t kBits[3] = {SETUP_SYMMETRIC, SETUP_TC, SETUP_ABS};
    // The low bit of the value is on or off and the bits above pick the flag: 0 and 1 for
    // symmetric, 2 and 3 for TC, 4 and 5 for ABS. A value of 5 switches ABS on.
    const uint8_t bit = kBits[(value >> 1) % 3];
    if (value & 1)
        s.flags = uint8_t(s.flags | bit);
    else
        s.flags = uint8_t(s.flags & ~bit);
    // Switching symmetry on also copies the axle sides, so it counts as an edit even if the flag
    // was already set.
    if (value == 1)
        SetupCopyAxleSides(s);
    if (s.flags != before || value == 1)
        SetupEdited(*g);
    return 0;
}

int PassengerChanged(Screen* owner, intptr_t value, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    // Bits 2 and 3 of the value are the seat and bits 0 and 1 what goes into it; each seat has two
    // bits of the setup byte. A value of 6 puts 2 into seat 1, which turns an empty byte into 8.
    const int seat = int(value >> 2) & 3;
    uint8_t& p = GarageCar->Setup.passengers;
    p = uint8_t((p & ~(3 << (2 * seat))) | ((value & 3) << (2 * seat)));
    // The part animations depend on who sits in the car, so they are dropped before the setup is
    // applied.
    FreePartAnims(*GarageCar);
    SetupEdited(*g);
    return 0;
}

int TyreChanged(Screen* owner, intptr_t value, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    CarSetup& s = GarageCar->Setup;
    // An odd value steps up and an even one down: 0 and 1 act on the first axle, 2 and 3 on the
    // second, 4 and 5 on the third setting.
    const bool up = value & 1;
    if (value >= 4) {
        // Adding 6 modulo 7 steps down by one without going negative, so 0 becomes 6.
        s.setting3 = uint8_t(up ? (s.setting3 + 1) % 7 : (s.setting3 + 6) % 7);
    } else {
        AxleSetup& a = s.axles[value < 2 ? 0 : 1];
        int first = 0, last = 7;
        CarTyreTypeRange(*GarageCar, first, last);
        int t = a.tyreType;
        // Steps within the types this car may use and wraps at both ends. With a range of 2 to 5,
        // up from 5 gives 2 and down from 2 gives 5.
        t = up ? (t >= last ? first : t + 1) : (t <= first ? last : t - 1);
        a.tyreType = uint8_t(t);
    }
    SetupEdited(*g);
    return 0;
}

int DiffChanged(Screen* owner, intptr_t value, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    CarSetup& s = GarageCar->Setup;
    // The centre differential has two types and simply flips. The axle ones have four, and adding
    // 3 modulo 4 steps down, so 0 becomes 3.
    if (value >= 4) {
        s.centreDiffType = uint8_t(s.centreDiffType ? 0 : 1);
    } else {
        AxleSetup& a = s.axles[value < 2 ? 0 : 1];
        a.diffType = uint8_t((value & 1) ? (a.diffType + 1) % 4 : (a.diffType + 3) % 4);
    }
    SetupEdited(*g);
    return 0;
}

int ConfigurationChanged(Screen* owner, intptr_t value, intptr_t)
{
    GarageScreen* g = EditOwner(owner);
    if (!g || RefuseBuiltinSetup(*g))
        return 0;
    // The options end at the first empty name or after 16. With none, the index is left alone,
    // which also avoids a division by zero below.
    int count = 0;
    while (count < 16 && GarageCar->OptionNames[count][0])
        ++count;
    if (count > 0) {
        uint8_t& c = GarageCar->Setup.optionIndex;
        c = uint8_t(value ? (c + 1) % count : (c + count - 1) % count);
    }
    g->setupChanged = 1;
    g->setup = GarageCar->Setup;
    // A configuration can change the car's body, so the models are dropped before the setup is
    // applied.
    GarageReloadSkin(*g);
    ApplyGarageSetup(*g);
    return 0;
}

// A colour of the body (its skin is made again) or of the wheels (their models are built
// again) changed on the colour page: kept for a personal scheme, undone on a built-in one.
int ColourChanged(Screen* owner, int GarageScreen::*countdown)
{
    GarageScreen* g = EditOwner(owner);
    if (!g)
        return 0;
    // The draw data still holds the colours from before the change, so copying them back undoes
    // it.
    if (!PersonalColours()) {
        ColoursAreDefault(*g);
        if (CarDrawData* draw = FindCarDrawData(*GarageCar))
            g->colourRecord = draw->colour;
        return 0;
    }
    g->coloursChanged = 1;
    if (CarDrawData* draw = FindCarDrawData(*GarageCar))
        draw->colour = g->colourRecord;
    // A countdown already running is not started again. Steady dragging therefore refreshes the
    // car every few frames instead of only after the user stops.
    if (g->*countdown == 0)
        g->*countdown = kColourRebuildFrames;
    return 0;
}

int BodyColourChanged(Screen* owner, intptr_t, intptr_t)
{
    return ColourChanged(owner, &GarageScreen::skinReload);
}

int WheelColourChanged(Screen* owner, intptr_t, intptr_t)
{
    return ColourChanged(owner, &GarageScreen::wheelRebuild);
}

// Only marks the change; the settings go out when the driver presses OK in GarageTabClicked.
int PitSettingsChanged(Screen* owner, intptr_t, intptr_t)
{
    if (owner)
        Self(owner).pitChanged = 1;
    return 0;
}

// Fills in the player's chosen setup and colours and returns false if a personal file could not be
// read. The choice points into the caller's setupBytes and colours, so both must live as long as
// it does. For built-in entries the pointers stay null and the index alone tells the choice.
bool PlayerLookFiles(const char* carCode, LookChoice& choice, uint8_t setupBytes[SETUP_BYTES],
                     CarColourRecord& colours)
{
    choice.SetupIndex = SetupChoice.index ? *SetupChoice.index : 0;
    choice.ColourIndex = ColoursChoice.index ? *ColoursChoice.index : 0;
    choice.FileSetup = nullptr;
    choice.FileColour = nullptr;
    bool ok = true;
    if (choice.SetupIndex == -1) {
        CarSetup setup = {};
        if (LoadCarSetup(setup, carCode) == 0) {
            SetupToBytes(setup, setupBytes);
            choice.FileSetup = setupBytes;
        } else {
            ok = false;
        }
        // A file that could not be read made the choice built-in setup 0.
        choice.SetupIndex = SetupChoice.index ? *SetupChoice.index : 0;
    }
    // Handled like the setup, and on its own: one file may fail while the other is still used. The
    // index is read again because a failed load can have changed it.
    if (choice.ColourIndex == -1) {
        if (LoadCarColours(colours, carCode) == 0)
            choice.FileColour = &colours;
        else
            ok = false;
        choice.ColourIndex = ColoursChoice.index ? *ColoursChoice.index : 0;
    }
    return ok;
}
