// The Driver tab of the options, also the first page of the first-start sequence: the driver
// profiles (name, switching, new, delete) and the options the profile keeps, with the driver's
// pose and helmet skin.
#include "screens/optdriver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/cartable.h"
#include "core/gametime.h"
#include "core/profile.h"
#include "core/random.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "net/session.h"
#include "physics/car.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "render/cardraw.h"
#include "render/carlook.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/humans.h"
#include "render/skins.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/font.h"
#include "ui/language.h"
#include "ui/messagetexts.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// DriverOptionsNew copies sizeof LocalPlayer.name bytes into a buffer of this size, so it must not
// be smaller than that field.
constexpr int kNameSize = 32;
constexpr int kDriverRows = 6;
// The prefix takes 4 of the 20 characters, which leaves 16 for the skin's name.
constexpr int kHelmetNameMax = 20;  // "HEL_" and a skin name
// The preview column and the language grid, in interface units.
constexpr float kPreviewX1 = 0.5f, kPreviewMid = 0.65f, kPreviewX2 = 0.8f;
constexpr float kPreviewTop = -0.75f, kPreviewBottom = 0.42f;
// Three columns of 0.35 from -0.65 end at 0.4, clear of the preview column that starts at 0.5.
constexpr float kGridX = -0.65f, kGridColumn = 0.35f;
constexpr char kLeftArrow[] = "\x8B";
constexpr char kRightArrow[] = "\x9B";
constexpr int kTurnPerMs = 4;  // 16-bit angle units: one turn in about 16 s

// State of the one driver tab. The old... fields are taken when the tab opens and handed to
// SendPlayerChanges when it closes, together with the ProfileSwitched and SkinChanged marks the
// callbacks set in between.
struct DriverOptionsRecord : Screen {
    char oldName[kNameSize] = {};
    // shownPose is the Player.driverLook the preview was last built for; DriverOptionsUpdate
    // rebuilds the figure when the two differ.
    int32_t oldPose = 0, shownPose = -1;
    Pose preview;
    CarSkin helmet;
    int32_t FirstStart = 0;
    int32_t ProfileSwitched = 0;
    int32_t SkinChanged = 0;
    int32_t oldPosition = 0;
    int32_t gearboxKind = 0;
    // While set, DriverOptionsUpdate only converts skins: it draws no rows and does not act on a
    // close until the conversion ends.
    int32_t SkinConvertPending = 0;
    // LocalPlayer.plate may fill its field without a terminator, so this copy has one byte more.
    // ShowPlate relies on the field being at most 8 bytes.
    char plate[9] = {};
    char gearboxHeading[96] = {};
    uint16_t previewHeading = 0;  // 16-bit angle; 0 faces the viewer
    FileList languages;
    FileList drivers;
};

DriverOptionsRecord driverTab;
// True from DriverOptionsNew until FreeDriverTab. The functions below that can be called with no
// tab open test it before they use the tab or answer for it.
bool driverTabLive = false;

// Valid only for the screen DriverOptionsNew sets up, since the cast is unchecked.
DriverOptionsRecord& Tab(Screen* s)
{
    return *static_cast<DriverOptionsRecord*>(s);
}

void ShowPlate(DriverOptionsRecord& t)
{
    std::memcpy(t.plate, LocalPlayer.plate, sizeof LocalPlayer.plate);
    t.plate[sizeof LocalPlayer.plate] = 0;
}

void OpenHelmetSkin(DriverOptionsRecord& t)
{
    SkinTextureOpen(t.helmet, Player.skin, SkinIsPresent(Player.skin));
}

// 0 until the figures are loaded, which callers take as no pose to show or step to.
int PoseCount()
{
    return Humans.loaded ? Humans.entryCount : 0;
}

// The pose entry's body, posed on a random usable frame of its first animation, else as its
// skeleton stands.
void PoseDriverPreview(DriverOptionsRecord& t)
{
    // Noted before the early returns and without correction, so a look that is out of range or has
    // no body does not differ from shownPose again on the next frame.
    t.shownPose = Player.driverLook;
    PoseReset(t.preview);
    const int count = PoseCount();
    if (count <= 0)
        return;
    // An out-of-range look shows entry 0 but leaves the player's stored choice alone.
    const int index = Player.driverLook >= 0 && Player.driverLook < count ? Player.driverLook : 0;
    const HumanPartEntry& entry = Humans.entries[size_t(index)];
    // The body number indexes two arrays that are checked separately, and a skeleton slot may also
    // be empty.
    if (entry.body < 0 || entry.body >= int(Humans.skeletons.size()) ||
        entry.body >= int(Humans.bodies.size()) || !Humans.skeletons[size_t(entry.body)])
        return;
    const BodySkeleton& skeleton = *Humans.skeletons[size_t(entry.body)];
    const BodyDefinition& body = Humans.bodies[size_t(entry.body)];
    t.preview.entry = &entry;
    t.preview.generation = HumanModelGeneration;
    t.preview.boneCount = skeleton.pointCount;
    const AnimRecord* anim = body.anims.empty() ? nullptr : &body.anims[0];
    // The test for an empty frame list also keeps the remainder below from dividing by zero.
    if (anim && anim->a.frameCount > 0 && !anim->a.frames.empty()) {
        const int frames = int(anim->a.frames.size());
        const int f = NextRandom(&FrameRandom) % frames;
        const std::vector<FxTransform>& keys = anim->a.frames[size_t(f)].keys;
        // Bones start as identity because a frame may hold fewer keys than the skeleton has bones;
        // surplus keys are ignored.
        t.preview.bones.assign(size_t(t.preview.boneCount), IdentityKey());
        for (size_t i = 0; i < keys.size() && i < t.preview.bones.size(); i++)
            t.preview.bones[i] = keys[i];
    } else {
        PoseSetBones(t.preview, nullptr, skeleton);
    }
}

// Run after the current profile changes. The current driver is taken out so that the list holds
// only the others, and the plate and helmet are refreshed because they belong to the profile.
void DriverListBuild(DriverOptionsRecord& t)
{
    FileListBuild(&t.drivers, "data\\misc\\*.ply", FILE_ORDER_NAME, PLAYER_NAME_MAX + 1, nullptr, 0,
                  nullptr, 0);
    if (LocalPlayer.name[0])
        FileListRemove(&t.drivers, LocalPlayer.name);
    ShowPlate(t);
    OpenHelmetSkin(t);
}

// A name typed for a profile: refused with the reason in the tab's dialog.
bool NameAccepted(Screen* owner, const char* text)
{
    if (!text || !text[0]) {
        ShowDialogMessage(owner, Msg(M_3a_nosvnonm));
        return false;
    }
    if (!IsPlayerName(text)) {
        ShowDialogMessagePair(owner, Msg(M_3a_invldstr), text);
        return false;
    }
    return true;
}

// A name that gives no file path counts as not existing.
bool ProfileExists(const char* name)
{
    char path[96];
    return PlayerFilePath(name, path, sizeof path) && IsRegularFile(path);
}

// The field is cleared before the copy, so name must not point into LocalPlayer.name. At most size
// - 1 characters are copied, which keeps the last byte 0 for longer names.
void SetName(const char* name)
{
    std::memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
    std::memcpy(LocalPlayer.name, name, strnlen(name, sizeof LocalPlayer.name - 1));
}

void ProfileSaveFailed()
{
    char path[96];
    if (PlayerFilePath(LocalPlayer.name, path, sizeof path))
        SaveFailMessage(path);
}

// The new profile is written before the old file goes, so a failed write loses nothing.
void RenameEntered(Screen* owner, const char* text, int)
{
    if (!NameAccepted(owner, text))
        return;
    // Compared without letter case, so changing "bob" to "Bob" is not refused because of the
    // driver's own file.
    const bool sameName = EqualNoCase(text, LocalPlayer.name);
    if (!sameName && ProfileExists(text)) {
        ShowDialogMessage(owner, Msg(M_3g_plyexist));
        return;
    }
    char oldName[sizeof LocalPlayer.name];
    // Kept whole so that a failed save can put the old name back exactly.
    std::memcpy(oldName, LocalPlayer.name, sizeof oldName);
    char oldPath[96] = {};
    const bool hadFile = PlayerFilePath(oldName, oldPath, sizeof oldPath);
    // The name goes in before SavePlayer, which takes no name argument and works on the current
    // profile.
    SetName(text);
    if (!SavePlayer()) {
        ProfileSaveFailed();
        std::memcpy(LocalPlayer.name, oldName, sizeof oldName);
        return;
    }
    // A change of letter case only: the file just written is the old one.
    if (hadFile && !sameName)
        DeleteFile(oldPath);
    DriverListBuild(Tab(owner));
}

// Loads the named profile in place of the current one; on failure the old name stays.
bool SwitchTo(DriverOptionsRecord& t, const char* name)
{
    char oldName[sizeof LocalPlayer.name];
    std::memcpy(oldName, LocalPlayer.name, sizeof oldName);
    // LoadPlayer is not told which profile to read, so the wanted name must be in place before the
    // call.
    SetName(name);
    if (!LoadPlayer(false, &t)) {
        char path[96];
        LoadFailMessage(PlayerFilePath(name, path, sizeof path) ? path : name);
        std::memcpy(LocalPlayer.name, oldName, sizeof oldName);
        return false;
    }
    // Stays set until the tab is opened anew, so SendPlayerChanges learns of the switch even if
    // the user goes back to the first driver.
    t.ProfileSwitched = 1;
    DriverListBuild(t);
    return true;
}

int OtherDriverClicked(Screen* owner, intptr_t, intptr_t index)
{
    DriverOptionsRecord& t = Tab(owner);
    // Also covers the call from DeleteConfirmed, which passes index 0 for the first remaining
    // driver.
    if (index < 0 || index >= t.drivers.count)
        return 0;
    // Copied out because a successful switch rebuilds the list this entry belongs to, while the
    // name is still being passed around.
    char name[FILE_NAME_MAX];
    std::snprintf(name, sizeof name, "%s", t.drivers.entries[index].name);
    if (!IsPlayerName(name)) {
        ShowDialogMessagePair(owner, Msg(M_3a_invldstr), name);
        return 0;
    }
    // Saves the current driver's options before the load replaces them.
    SavePlayer();
    SwitchTo(t, name);
    return 0;
}

void NewDriverEntered(Screen* owner, const char* text, int)
{
    if (!NameAccepted(owner, text))
        return;
    if (ProfileExists(text)) {
        ShowDialogMessage(owner, Msg(M_3g_plyexist));
        return;
    }
    DriverOptionsRecord& t = Tab(owner);
    char oldName[sizeof LocalPlayer.name];
    std::memcpy(oldName, LocalPlayer.name, sizeof oldName);
    // Besides keeping the current driver's options, this save is what the failure branch below
    // loads again.
    SavePlayer();
    PlayerDefaults();
    // Set after PlayerDefaults so that the defaults cannot replace the typed name.
    SetName(text);
    if (!SavePlayer()) {
        // Nothing was made: the previous driver comes back as saved.
        ProfileSaveFailed();
        // The old name has to be back before LoadPlayer, or the load would look for the driver
        // that could not be made.
        SetName(oldName);
        LoadPlayer(true, owner);
        DriverListBuild(t);
        return;
    }
    t.ProfileSwitched = 1;
    DriverListBuild(t);
}

int NewDriverButton(Screen* owner, intptr_t, intptr_t)
{
    TextEntryDialog(owner, NewDriverEntered, Msg(M_3g_enterply), PLAYER_NAME_MAX, 0, "", 0,
                    ENTRY_FILE, nullptr);
    return 0;
}

void DeleteConfirmed(Screen* owner, int, int)
{
    DriverOptionsRecord& t = Tab(owner);
    char path[96];
    if (PlayerFilePath(LocalPlayer.name, path, sizeof path))
        DeleteFile(path);
    // The name is emptied before the switch because OtherDriverClicked saves the current driver
    // first; under the old name that would bring the deleted profile back.
    SetName("");
    if (t.drivers.count > 0)
        OtherDriverClicked(owner, 0, 0);
    else
        DriverListBuild(t);
}

int DeleteButton(Screen* owner, intptr_t, intptr_t)
{
    QuestionDialog(owner, DeleteConfirmed, Msg(M_3g_dlselply), LocalPlayer.name, 0, 0,
                   QUESTION_YES_NO_LATIN);
    return 0;
}

// Only opens the dialog, prefilled with the present name; the renaming happens in RenameEntered
// once a text is entered.
int NameButton(Screen* owner, intptr_t, intptr_t)
{
    char title[DIALOG_TEXT_SIZE];
    std::snprintf(title, sizeof title, Msg(M_3g_newnamex), LocalPlayer.name);
    TextEntryDialog(owner, RenameEntered, title, PLAYER_NAME_MAX, 0, LocalPlayer.name, 0,
                    ENTRY_FILE, nullptr);
    return 0;
}

void PlateEntered(Screen* owner, const char* text, int)
{
    DriverOptionsRecord& t = Tab(owner);
    // strncpy adds no terminator when the text fills the field. Code that needs a C string uses
    // the tab's plate copy, which ShowPlate renews here.
    std::memset(LocalPlayer.plate, 0, sizeof LocalPlayer.plate);
    std::strncpy(LocalPlayer.plate, text ? text : "", sizeof LocalPlayer.plate);
    ShowPlate(t);
}

int PlateButton(Screen* owner, intptr_t, intptr_t)
{
    // The whole field may be typed full, with no byte kept for a terminator. The starting text is
    // the tab's terminated copy.
    TextEntryDialog(owner, PlateEntered, Msg(M_3a_numplate), int(sizeof LocalPlayer.plate), 0,
                    Tab(owner).plate, 0, ENTRY_SINGLE, nullptr);
    return 0;
}

// "HEL_RED" sets the skin "RED". A null name, one with nothing after the prefix or one
// SkinNamePlain refuses leaves the skin as it was.
void HelmetChosen(Screen* owner, const char* name, int)
{
    // The file names start with "HEL_"; what follows is the skin's name.
    if (!name || std::strlen(name) <= 4 || !SkinNamePlain(name + 4))
        return;
    DriverOptionsRecord& t = Tab(owner);
    std::memset(Player.skin, 0, sizeof Player.skin);
    std::snprintf(Player.skin, sizeof Player.skin, "%s", name + 4);
    t.SkinChanged = 1;
    OpenHelmetSkin(t);
}

void OpenSkinDialog(DriverOptionsRecord& t)
{
    char current[24];
    // Puts the prefix back so that the current skin has the same form as the listed file names.
    std::snprintf(current, sizeof current, "HEL_%s", Player.skin);
    // With localSkinsDds on only the DDS folder is listed, as HelmetButton starts the conversion
    // beforehand; with it off the JPG folder is listed too.
    FileDialogOpen(&t, HelmetChosen, Msg(M_3a_sel_skin), "data\\skins_dds\\HEL_*.dds",
                   kHelmetNameMax + 1, current, FILE_ORDER_NAME,
                   Cfg.localSkinsDds ? nullptr : "data\\skins\\HEL_*.jpg");
}

int HelmetButton(Screen* owner, intptr_t, intptr_t)
{
    DriverOptionsRecord& t = Tab(owner);
    // A dialog already open on the tab must not be joined by a second one.
    if (owner->child)
        return 0;
    // When there are skins to convert, the dialog waits: DriverOptionsUpdate opens it after the
    // last one, so the list includes the new files.
    if (Cfg.localSkinsDds && SkinConvertStart(1) > 0) {
        t.SkinConvertPending = 1;
        return 0;
    }
    OpenSkinDialog(t);
    return 0;
}

// value 0 steps back, 1 forward, round, over the poses offered to the user (every pose with
// SHIFT and CTRL held).
int PoseArrow(Screen*, intptr_t, intptr_t value)
{
    const int count = PoseCount();
    if (count <= 0)
        return 0;
    const bool all = ShiftState && CtrlState;
    int p = Player.driverLook >= 0 && Player.driverLook < count ? Player.driverLook : 0;
    // At most count steps, so the search ends even if no pose is selectable; it is then back at
    // its start and the choice stays the same.
    for (int tries = 0; tries < count; tries++) {
        // Adding count - 1 steps back without going negative: with 5 poses, from 0 it gives (0 +
        // 4) % 5 = 4.
        p = value ? (p + 1) % count : (p + count - 1) % count;
        if (all || (Humans.entries[size_t(p)].flags & HUMAN_SELECTABLE))
            break;
    }
    // The figure is not touched here; DriverOptionsUpdate notices the new number and rebuilds it.
    Player.driverLook = p;
    return 0;
}

int LanguageClicked(Screen* owner, intptr_t, intptr_t index)
{
    SelectListedLanguage(&Tab(owner).languages, int(index));
    return 0;
}

// On the first-start page the default screen keys do nothing.
void DriverKeys(Screen* self, int code)
{
    if (!Tab(self).FirstStart)
        ScreenDefaultKeys(self, code);
}

// The body the pose uses: "man" or "woman", for runs that draw no preview.
const char* BodyText()
{
    return HumanPartKind(Player.driverLook) == 1 ? Msg(M_3a_smallwmn) : Msg(M_3a_smallman);
}

// The figure turning in the preview column, over the menu's background or the session's
// scene (the tab runs after the race screen has drawn its frame).
void DrawDriverFigure(DriverOptionsRecord& t)
{
    if (!Device || DrawingSuspended || !SceneBegunThisFrame)
        return;
    // The cast makes the angle wrap after a full turn: 65532 plus 16 ms * 4 is 65596, stored as
    // 60. The figure stands still while no game time passes.
    if (FrameGameMs > 0)
        t.previewHeading = uint16_t(t.previewHeading + kTurnPerMs * FrameGameMs);
    // A preview that is no longer current is rebuilt before it is drawn, even if the chosen pose
    // is the same.
    if (!PoseCurrent(t.preview))
        PoseDriverPreview(t);
    // Width and height as shares of the screen, centre in -1..1.
    const float rect[4] = {(kPreviewX2 - kPreviewX1) * 0.5f, (kPreviewBottom - kPreviewTop) * 0.5f,
                           (kPreviewX1 + kPreviewX2) * 0.5f, (kPreviewTop + kPreviewBottom) * 0.5f};
    // With the column's constants rect is 0.15 wide and 0.585 high, centred at 0.65, -0.165.
    DriverDrawPreview(t.preview, HelmetSkinTexture(t.helmet), t.previewHeading, rect);
}

void DrawPreviewColumn(DriverOptionsRecord& t, float rowHeight)
{
    // A dedicated host draws no figures: the body's name stands for the preview.
    if (DedicatedLevel || !GraphicsWanted)
        AddButton(nullptr, kPreviewX1, kPreviewTop, kPreviewX2, kPreviewTop + rowHeight, 0,
                  PtrWord(BodyText()), 0, 0, BT_PUSH_VALUE, &UiTextUnselected, nullptr);
    else
        DrawDriverFigure(t);
    // The arrows and the skin button below them are placed from the column's bottom, so they stay
    // put whether the figure or the text was drawn.
    const float arrowY = kPreviewBottom + 1.5f * rowHeight;
    AddButtonLatin(&t, kPreviewX1, arrowY, kPreviewMid, arrowY + rowHeight, 0, PtrWord(kLeftArrow),
                   0, 0, BT_PUSH_VALUE, &UiBigText, PoseArrow);
    AddButtonLatin(&t, kPreviewMid, arrowY, kPreviewX2, arrowY + rowHeight, 1, PtrWord(kRightArrow),
                   0, 0, BT_PUSH_VALUE, &UiBigText, PoseArrow);
    const float skinY = arrowY + rowHeight;
    AddButtonLatin(&t, kPreviewX1, skinY, kPreviewX2, skinY + rowHeight, PtrWord(Player.skin),
                   PtrWord(Player.skin), 0, 0, BT_PUSH_VALUE, &UiTextString, HelmetButton);
}

// Fills three columns from top to bottom. Ten languages need (10 - 1) / 3 + 1 = 4 rows, so entry 5
// goes to column 1, row 1. With an empty list rows is 0, but the loop that divides by it never
// runs.
void DrawLanguageGrid(DriverOptionsRecord& t, float y, float rowHeight)
{
    const int count = t.languages.count;
    const int rows = count > 0 ? (count - 1) / 3 + 1 : 0;
    for (int i = 0; i < count; i++) {
        const float x1 = kGridX + kGridColumn * float(i / rows);
        LanguageCell(&t, &t.languages, i, x1, x1 + kGridColumn, y + rowHeight * float(i % rows),
                     rowHeight, LanguageClicked);
    }
}

void DrawAids(DriverOptionsRecord& t, float y, float rowHeight)
{
    // Used as an index too: brake help is kept separately for control type 1 and for the other
    // types.
    const int wheel = Cfg.controlType == 1;
    // The row gets a pointer to the first slot and a count, so the messages of a choice must stay
    // next to each other in the message table and in value order.
    const char* const* noYes = &MessageSlots[M_3a_smlnobrk];
    CycleRowByte(&t, Msg(M_3a_hlpbrake), y, &Player.brakeHelp[wheel], 2, noYes, nullptr, nullptr);
    y += rowHeight;
    bool automatic;
    if (wheel) {
        CycleRowByte(&t, Msg(M_3a_shifttyp), y, &Player.gearShiftMode, 3,
                     &MessageSlots[M_3a_shftauto], nullptr, nullptr);
        automatic = Player.gearShiftMode == 0;
    } else {
        CycleRowByte(&t, Msg(M_3a_autogear), y, &Player.autoGearShift, 2, noYes, nullptr, nullptr);
        automatic = Player.autoGearShift != 0;
    }
    y += rowHeight;
    // Asked again on each draw, as the race car or the selected car may have changed since the tab
    // opened.
    t.gearboxKind = CurrentGearboxType();
    // The clutch option is left out when there is no gearbox to set or the gears shift by
    // themselves.
    if (t.gearboxKind == GEARBOX_NONE || automatic)
        return;
    uint8_t* autoClutch = nullptr;
    const char* kindText =
        GearboxTypeText(t.gearboxKind, Cfg.controlType, Player.gearShiftMode, &autoClutch);
    std::snprintf(t.gearboxHeading, sizeof t.gearboxHeading, Msg(M_3g_set_sh_x), kindText);
    const RowLayout& l = *CurrentRowLayout;
    AddButton(nullptr, l.labelX1, y, l.valueX2, y + rowHeight, 0, PtrWord(t.gearboxHeading), 0, 0,
              BT_ROW_LABEL, &UiTextSelected, nullptr);
    y += rowHeight;
    // A null pointer means this gearbox has no clutch setting to change, so a fixed "yes" stands
    // in its place.
    if (autoClutch)
        CycleRowByte(&t, Msg(M_3a_autoclch), y, autoClutch, 2, noYes, nullptr, nullptr);
    else
        TextRow(&t, Msg(M_3a_autoclch), y, Msg(M_3a_smlysbrk), nullptr);
}

void RowLabelAt(const char* text, float y)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(nullptr, l.labelX1, y, l.labelX2, y + l.rowHeight, 0, PtrWord(text), 0, 0,
              BT_ROW_LABEL, &UiTextUnselected, nullptr);
}

// Called when the tab closes, or by DriverOptionsNew if the tab is still live when it is opened
// again.
void FreeDriverTab(DriverOptionsRecord& t)
{
    FileListFree(&t.languages);
    FileListFree(&t.drivers);
    FreePose(t.preview);
    driverTabLive = false;
}

// Runs once a frame in a fixed order: a pending skin conversion, then closing, then an open
// dialog, then the rows. The early steps return before anything is drawn; a null return means the
// tab has closed and been freed.
Screen* DriverOptionsUpdate(Screen* self)
{
    DriverOptionsRecord& t = Tab(self);
    if (t.SkinConvertPending) {
        // One call a frame keeps the program responding during a long conversion; a zero result
        // means it is done.
        if (!SkinConvertNext(1)) {
            t.SkinConvertPending = 0;
            OpenSkinDialog(t);
        }
        return self;
    }
    if (!t.open) {
        if (!SendPlayerChanges(self, t.oldName, t.ProfileSwitched, t.oldPose, t.SkinChanged,
                               t.oldPosition)) {
            // Refused: the tab stays open so the change can be put right.
            t.open = 1;
            SetActiveScreen(self);
            return self;
        }
        // On the first-start page the configuration is not saved here.
        if (!t.FirstStart && MenuSettings.SaveConfig)
            MenuSettings.SaveConfig();
        FreeDriverTab(t);
        return nullptr;
    }
    ScreenRunChild(self);
    if (ScreenIsBusy(self))
        return self;
    ScreenTitle(Msg(t.FirstStart ? M_3a_wlcm_zyn : M_3a_tit_plyr), 6, 0);
    const RowLayout& l = *CurrentRowLayout;
    const float h = l.rowHeight;
    float y = -0.75f;
    RowLabelAt(Msg(M_3a_plyrname), y);
    AddButtonLatin(self, l.valueX1, y, l.valueX2, y + h, -1, PtrWord(LocalPlayer.name), 0, 0,
                   BT_PUSH_VALUE, &UiTextString, NameButton);
    y += 1.5f * h;
    const bool others = t.drivers.count > 0;
    // The first-start page leaves this row out when there is no other driver to switch to.
    if (!t.FirstStart || others) {
        RowLabelAt(Msg(M_3g_otherply), y);
        const float mid = (l.valueX1 + l.valueX2) * 0.5f;
        if (others) {
            // The list returns the y below itself, so the two buttons and the later rows follow
            // its length.
            y = FileListDraw(&t.drivers, self, OtherDriverClicked, l.valueX1, l.valueX2, y, h,
                             kDriverRows, -1);
            AddButton(self, l.valueX1, y, mid, y + h, 0, PtrWord(Msg(M_3a_new_butt)), 0, 0,
                      BT_PUSH_VALUE, &UiBigText, NewDriverButton);
            AddButton(self, mid, y, l.valueX2, y + h, 0, PtrWord(Msg(M_3a_del_butt)), 0, 0,
                      BT_PUSH_VALUE, &UiBigText, DeleteButton);
        } else {
            AddButton(self, l.valueX1, y, l.valueX2, y + h, 0, PtrWord(Msg(M_3g_adnewply)), 0, 0,
                      BT_PUSH_VALUE, &UiBigText, NewDriverButton);
        }
        y += h;
    }
    RowLabelAt(Msg(M_3a_numplate), y);
    // Refreshed before the button is drawn, so the shown text matches the profile whatever changed
    // it.
    ShowPlate(t);
    AddButtonLatin(self, l.valueX1, y, l.valueX2, y + h, PtrWord(LocalPlayer.plate),
                   PtrWord(t.plate), 0, 0, BT_PUSH_VALUE, &UiTextString, PlateButton);
    y += h;
    CycleRowByte(self, Msg(M_3a_poschoos), y, &Player.driverPosition, 2,
                 &MessageSlots[M_3a_rght_brk], nullptr, nullptr);
    y += h;
    CycleRowByte(self, Msg(M_3a_speedcho), y, &Player.speedDisplay, 2, &MessageSlots[M_3a_brak_mph],
                 nullptr, nullptr);
    y += h;
    CycleRowByte(self, Msg(M_3a_pressure), y, &Player.pressureDisplay, 2,
                 &MessageSlots[M_3a_brak_psi], nullptr, nullptr);
    y += h;
    if (t.FirstStart)
        DrawLanguageGrid(t, y + 0.5f * h, h);
    else
        DrawAids(t, y, h);
    // Catches a new pose number from the arrows as well as from a switched or new profile.
    if (Player.driverLook != t.shownPose)
        PoseDriverPreview(t);
    DrawPreviewColumn(t, h);
    return self;
}

}  // namespace

// Returns the gearbox's name and, through autoClutch, the Player byte that holds its auto-clutch
// option. autoClutch may be null if only the name is wanted.
const char* GearboxTypeText(int kind, int controlType, int shiftMode, uint8_t** autoClutch)
{
    uint8_t* clutch = nullptr;
    const char* text;
    switch (kind) {
    case GEARBOX_H_PATTERN:
        // Only control type 1 with shift mode 2 uses helpH; otherwise an H-pattern box is treated
        // as shifted in sequence and has an option of its own.
        if (controlType == 1 && shiftMode == 2) {
            text = Msg(M_3h_box_hpat);
            clutch = &Player.helpH;
        } else {
            text = Msg(M_3h_seq_hpat);
            clutch = &Player.helpHSequential;
        }
        break;
    case GEARBOX_MOTORBIKE:
        text = Msg(M_3h_box_bike);
        // Motorbike and both sequential kinds share this byte, so changing it for one changes it
        // for the others.
        clutch = &Player.helpSequential;
        break;
    case GEARBOX_SEQUENTIAL:
        text = Msg(M_3h_box_sequ);
        clutch = &Player.helpSequential;
        break;
    case GEARBOX_SEQUENTIAL_CUT:
        text = Msg(M_3h_box_seqi);
        clutch = &Player.helpSequential;
        break;
    // Kinds not listed above land here with a null clutch pointer, which DrawAids shows as a fixed
    // "yes".
    default: text = Msg(M_3h_box_semi); break;
    }
    if (autoClutch)
        *autoClutch = clutch;
    return text;
}

int CurrentGearboxType()
{
    // A local player's car in the race decides; with no race, no local slot or no car in it, the
    // car selected in the settings does.
    if (CurrentRace) {
        const int slot = FirstLocalSlotIndex(*CurrentRace);
        if (slot >= 0 && slot < MAX_PLAYERS && CurrentRace->Slots[slot].Car)
            return CurrentRace->Slots[slot].Car->GearboxKind;
    }
    return CarGearboxKind(Cfg.selectedCar);
}

Screen* DriverOptionsNew(Screen* parent, int firstStart)
{
    DriverOptionsRecord& t = driverTab;
    // The record is reused, so what a still live tab holds must be freed before the record is
    // destroyed and built again.
    if (driverTabLive)
        FreeDriverTab(t);
    t.~DriverOptionsRecord();
    // Building it anew in place resets the fields to their defaults while pointers to driverTab
    // stay valid. The lists and the pose still need their own init calls before use.
    new (&t) DriverOptionsRecord();
    FileListInit(&t.languages);
    FileListInit(&t.drivers);
    PoseInit(t.preview);
    t.FirstStart = firstStart ? 1 : 0;
    ScreenInit(&t, parent, DriverOptionsUpdate, DriverKeys, ScreenDefaultMouse,
               t.FirstStart ? "garage" : nullptr, 1);
    // These three are what SendPlayerChanges compares with at closing, so they must be taken
    // before the user can change anything.
    std::memcpy(t.oldName, LocalPlayer.name, sizeof LocalPlayer.name);
    t.oldPose = Player.driverLook;
    t.oldPosition = Player.driverPosition;
    driverTabLive = true;
    PoseDriverPreview(t);
    DriverListBuild(t);
    if (t.FirstStart)
        BuildLanguageList(&t.languages);
    t.gearboxKind = CurrentGearboxType();
    SetActiveScreen(&t);
    return &t;
}

// 1 only while the tab is open and its helmet skin has this name, letter case ignored; a null name
// gives 0.
int HelmetSkinInUse(const char* skin)
{
    return driverTabLive && skin && EqualNoCase(skin, Player.skin) ? 1 : 0;
}

const char* DriverTabHelmet()
{
    // Points at the live setting, not a copy, so the text changes when another skin is chosen.
    return driverTabLive ? Player.skin : nullptr;
}

// Renews the figure and the helmet texture of an open tab; with no tab open there is nothing to
// renew.
void PlayerScreenReloadGraphics()
{
    if (!driverTabLive)
        return;
    PoseDriverPreview(driverTab);
    OpenHelmetSkin(driverTab);
}

// ---- The language list of the first-start page and the Game tab ----

void BuildLanguageList(FileList* list)
{
    FileListBuild(list, "data\\language\\*.txt", FILE_ORDER_LANGUAGE, 32, nullptr, 0, nullptr, 0);
    // help.txt lies in the same folder but is not offered as a language.
    FileListRemove(list, "help");
    FileListTidy(list);
}

int ListedLanguageCodePage(const FileList* list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return 0;
    const char* name = list->entries[index].displayName;
    // The test for a missing second character matters: strchr finds the terminator when asked for
    // 0, and the result would be the length of the letter list instead of 0.
    if (name[0] != '^' || !name[1])
        return 0;
    const char* letter = std::strchr(kCodePageLetters, name[1]);
    // The page is the letter's place in kCodePageLetters, so the third letter gives 2; an unknown
    // letter gives 0, like a name without the prefix.
    return letter ? int(letter - kCodePageLetters) : 0;
}

void SelectListedLanguage(const FileList* list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return;
    char name[FILE_NAME_MAX];
    std::snprintf(name, sizeof name, "%s", list->entries[index].name);
    LanguageSelect(name);
    // Comes after LanguageSelect, as it is given no language and so depends on the one now
    // selected.
    SelectTranslationCodepage();
}

// One cell of the grid: a square flag one row high, with the name filling the rest up to x2. Both
// buttons carry the list index, so a click on either selects the language.
void LanguageCell(Screen* owner, const FileList* list, int index, float x1, float x2, float y,
                  float rowHeight, ButtonCallback click)
{
    if (!list || index < 0 || index >= list->count)
        return;
    const FileEntry& e = list->entries[index];
    // An empty LanguageName means English, so that entry is marked as selected.
    const char* current = LanguageName[0] ? LanguageName : "English";
    const bool selected = EqualNoCase(e.name, current);
    // The icon number is the code page plus 1, so page 0 asks for icon 1.
    AddButton(owner, x1, y, x1 + rowHeight, y + rowHeight, index, 0,
              ListedLanguageCodePage(list, index) + 1, 0, BT_FLAG_ICON, nullptr, click);
    // Holding SHIFT and CTRL shows the file's own name instead of the display name.
    const char* text = ShiftState && CtrlState ? e.name : e.displayName;
    AddButton(owner, x1 + rowHeight, y, x2, y + rowHeight, index, PtrWord(text), 0, 0, BT_PUSH,
              selected ? &UiTextSelected : &UiTextUnselected, click);
}
