// Game controllers over SDL's joystick and haptic subsystems, and the fake backend for tests.
//
// SDL reports a joystick's axes by number; the kernel lists them in the order X, Y, Z,
// rotations X, Y, Z, throttle, rudder, so the first eight map onto the standard state's eight
// axes in that order, the last two as sliders. Hats come as direction bits and are given here
// in hundredths of a degree clockwise from up, as the input code expects.
#include "platform/joystick/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// An opened controller, held in Backend::devices until JoyReleaseDevice deletes it. It keeps the
// instance number, not a list index or a pointer to a fake, so a device that was pulled out is
// noticed at the next call.
struct JoyDevice {
    int backend = JOY_SDL;
    int instance = -1;
    SDL_Joystick* joystick = nullptr;  // SDL: open while the device is
    SDL_Haptic* haptic = nullptr;      // SDL: opened by the first force-feedback call
    // Set by JoyAcquire and cleared when JoyPoll finds the device gone or meets a planned failure;
    // JoyGetState and JoyEffectStart refuse to work without it.
    int acquired = 0;
};

// A constant force bound to its device, which must outlive it because releasing the effect reads
// the device. JoyReleaseDevice therefore releases the device's effects first.
struct JoyEffect {
    JoyDevice* device = nullptr;
    int axes = 1;
    int id = -1;  // SDL effect id
    // Kept between calls because an update hands SDL the whole description; JoyEffectSet changes
    // just the direction and level in it.
    SDL_HapticEffect effect{};
};

namespace {

struct PlannedFailure {
    int active = 0;
    int code = 0;
    int after = 0;
};

// A slot of the fixed fakes array, free while attached is 0. A device pulled out keeps its
// contents until the slot is reused or reset, but FindFake no longer returns it.
struct FakeDevice {
    int attached = 0;
    int instance = 0;
    char name[JOY_NAME_SIZE] = {};
    JoyFakeSpec spec;
    JoyState state{};
    JoyFakeForce force;
};

constexpr int kFakeDevicesMax = 16;

struct Backend {
    int open = 0;
    int backend = JOY_SDL;
    int haptic = 0;  // SDL's haptic subsystem started
    std::vector<JoyDevice*> devices;
    std::vector<JoyEffect*> effects;
    // The attached instances at the last full enumeration, to tell a real change from the
    // device events SDL sends for what was already there.
    std::vector<int> known;
};

Backend joy;
// Atomic because SDL may run the event watch on a different thread from the one asking for
// changes.
std::atomic<int> deviceEvent{0};
FakeDevice fakes[kFakeDevicesMax];
// Keeps counting across resets, so a handle to a removed fake does not match a device attached
// later.
int nextFakeInstance = 1;
int fakeChanged = 0;
PlannedFailure planned[JOY_CALL_COUNT];

// A planned failure of this call, or JOY_OK.
int Planned(int call)
{
    PlannedFailure& p = planned[call];
    if (!p.active)
        return JOY_OK;
    // With after = 2 the first two calls pass and count it down to 0, the third fails and clears
    // the slot, and the fourth passes again.
    if (p.after > 0) {
        p.after--;
        return JOY_OK;
    }
    p.active = 0;
    return p.code;
}

// Null once the device is detached. Callers that dereference the result without a test do so just
// after Attached has succeeded for the same instance.
FakeDevice* FindFake(int instance)
{
    for (FakeDevice& f : fakes)
        if (f.attached && f.instance == instance)
            return &f;
    return nullptr;
}

// Sees device events as SDL queues them, so the program's event loop need not forward them. SDL
// ignores the return value of a watch.
int SdlDeviceWatch(void*, SDL_Event* event)
{
    if (event->type == SDL_JOYDEVICEADDED || event->type == SDL_JOYDEVICEREMOVED)
        deviceEvent = 1;
    return 0;
}

int SdlType(SDL_JoystickType type)
{
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL: return JOY_TYPE_WHEEL;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE: return JOY_TYPE_FLIGHT;
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return JOY_TYPE_GAMEPAD;
    default: return JOY_TYPE_OTHER;
    }
}

// -32768..32767 to -1000..1000, rounded.
int32_t SdlAxis(Sint16 v)
{
    // Widened before the negation, as -32768 has no positive counterpart in 16 bits. Working on
    // the magnitude rounds both directions alike: 16384 gives 16400383 / 32767 = 500, and -16384
    // gives -500.
    const int32_t a = v < 0 ? -int32_t(v) : int32_t(v);
    int32_t r = (a * 1000 + 16383) / 32767;
    if (r > 1000)
        r = 1000;
    return v < 0 ? -r : r;
}

uint32_t SdlHat(Uint8 bits)
{
    // A diagonal is two direction bits set together and has its own case; no bits, or a
    // combination that is no direction, reads as centred.
    switch (bits) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_HAT_CENTRED;
    }
}

// SDL's device index shifts as controllers come and go while the instance number stays, so the
// index is looked up right before it is used.
int SdlIndexOf(int instance)
{
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance)
            return i;
    return -1;
}

// The device's haptic handle, opened on first use; null when it has none.
SDL_Haptic* SdlHaptic(JoyDevice* d)
{
    // A failed open leaves the handle null, so the next call tries again. JoyReleaseDevice closes
    // it.
    if (!d->haptic && joy.haptic && d->joystick && SDL_JoystickIsHaptic(d->joystick) == 1)
        d->haptic = SDL_HapticOpenFromJoystick(d->joystick);
    return d->haptic;
}

// SDL answers this for an open joystick, so the device is opened for the question and closed
// again. SDL counts the opens, so a controller already in use through a JoyDevice stays open.
bool SdlHasConstantForce(int index)
{
    if (!joy.haptic)
        return false;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j)
        return false;
    bool yes = false;
    if (SDL_JoystickIsHaptic(j) == 1) {
        if (SDL_Haptic* h = SDL_HapticOpenFromJoystick(j)) {
            yes = (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT) != 0;
            SDL_HapticClose(h);
        }
    }
    SDL_JoystickClose(j);
    return yes;
}

void FillInfo(JoyDeviceInfo& out, const char* name, int type, int pedals, int instance)
{
    // Clearing the array and copying at most 63 characters keeps the name terminated; a null name
    // gives an empty one.
    std::memset(out.name, 0, sizeof out.name);
    if (name)
        std::strncpy(out.name, name, JOY_NAME_SIZE - 1);
    out.type = type;
    out.pedals = pedals;
    out.instance = instance;
}

// The live device behind a handle: SDL's attached joystick, or the fake device still plugged in.
bool Attached(JoyDevice* d)
{
    if (!d)
        return false;
    if (d->backend == JOY_FAKE)
        return FindFake(d->instance) != nullptr;
    return d->joystick && SDL_JoystickGetAttached(d->joystick);
}

}  // namespace

int JoyOpen(int backend)
{
    // Closing comes before the planned failure is checked, so a failed open leaves no backend
    // running.
    if (joy.open)
        JoyClose();
    if (int e = Planned(JOY_CALL_OPEN))
        return e;
    joy.backend = backend == JOY_FAKE ? JOY_FAKE : JOY_SDL;
    if (joy.backend == JOY_SDL) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return JOY_ERR_NOTINITIALIZED;
        // Wheels without force feedback work without it.
        joy.haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 ? 1 : 0;
        // The devices are polled; only their arrival and removal are wanted as events, so
        // that moving a wheel does not fill the window's queue.
        const Uint32 quiet[] = {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION,
                                SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP};
        for (Uint32 type : quiet)
            SDL_EventState(type, SDL_IGNORE);
        SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
        SDL_EventState(SDL_JOYDEVICEREMOVED, SDL_ENABLE);
        SDL_AddEventWatch(SdlDeviceWatch, nullptr);
    }
    joy.open = 1;
    deviceEvent = 0;
    fakeChanged = 0;
    // Until the first full listing there is nothing to compare with, so an attached controller
    // counts as new once an event arrives.
    joy.known.clear();
    return JOY_OK;
}

void JoyClose()
{
    if (!joy.open)
        return;
    // Effects go before devices, and both before SDL's subsystems, to which their handles belong.
    // Each release erases its own entry, which is what ends these loops.
    while (!joy.effects.empty())
        JoyReleaseEffect(joy.effects.back());
    while (!joy.devices.empty())
        JoyReleaseDevice(joy.devices.back());
    if (joy.backend == JOY_SDL) {
        SDL_DelEventWatch(SdlDeviceWatch, nullptr);
        // Quit only if its start succeeded, to keep SDL's count of subsystem starts balanced.
        if (joy.haptic)
            SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    joy.haptic = 0;
    joy.open = 0;
    joy.known.clear();
}

bool JoyIsOpen()
{
    return joy.open != 0;
}

int JoyEnumDevices(int forceFeedbackOnly, JoyDeviceInfo* out, int max, int* count)
{
    *count = 0;
    if (!joy.open)
        return JOY_ERR_NOTINITIALIZED;
    if (int e = Planned(JOY_CALL_ENUM_DEVICES))
        return e;
    std::vector<int> seen;
    if (joy.backend == JOY_FAKE) {
        for (const FakeDevice& f : fakes) {
            if (!f.attached)
                continue;
            // Recorded before the filter and the limit, so the known list also covers controllers
            // that out had no room for.
            seen.push_back(f.instance);
            if (forceFeedbackOnly && f.spec.forceAxes <= 0)
                continue;
            if (*count < max)
                FillInfo(out[(*count)++], f.name, f.spec.type, f.spec.pedals, f.instance);
        }
    } else {
        // Lets SDL notice controllers that came or went before they are counted.
        SDL_JoystickUpdate();
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; i++) {
            const int instance = SDL_JoystickGetDeviceInstanceID(i);
            seen.push_back(instance);
            if (forceFeedbackOnly && !SdlHasConstantForce(i))
                continue;
            // SDL does not report pedals.
            if (*count < max)
                FillInfo(out[(*count)++], SDL_JoystickNameForIndex(i),
                         SdlType(SDL_JoystickGetDeviceType(i)), 0, instance);
        }
    }
    // Only a full listing is what the devices are compared with afterwards.
    if (!forceFeedbackOnly) {
        joy.known = seen;
        fakeChanged = 0;
        deviceEvent = 0;
    }
    return JOY_OK;
}

int JoyDevicesChanged()
{
    if (!joy.open)
        return 0;
    std::vector<int> now;
    if (joy.backend == JOY_FAKE) {
        if (!fakeChanged)
            return 0;
        fakeChanged = 0;
        for (const FakeDevice& f : fakes)
            if (f.attached)
                now.push_back(f.instance);
    } else {
        // Reading and clearing in one step, before the listing, keeps an event that arrives
        // meanwhile for the next call.
        if (!deviceEvent.exchange(0))
            return 0;
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; i++)
            now.push_back(SDL_JoystickGetDeviceInstanceID(i));
    }
    // The event alone is not enough: the list of instances must differ too. The known list is left
    // as it is; only a full JoyEnumDevices replaces it.
    return now == joy.known ? 0 : 1;
}

JoyDevice* JoyCreateDevice(int instance, int* result)
{
    *result = JOY_OK;
    if (!joy.open) {
        *result = JOY_ERR_NOTINITIALIZED;
        return nullptr;
    }
    if (int e = Planned(JOY_CALL_CREATE_DEVICE)) {
        *result = e;
        return nullptr;
    }
    JoyDevice* d = new JoyDevice;
    d->backend = joy.backend;
    d->instance = instance;
    if (joy.backend == JOY_FAKE) {
        if (!FindFake(instance)) {
            delete d;
            *result = JOY_ERR_DEVICENOTREG;
            return nullptr;
        }
    } else {
        // The controller may have gone since it was listed; an index of -1 and a failed open both
        // end as an unregistered device.
        const int index = SdlIndexOf(instance);
        d->joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!d->joystick) {
            delete d;
            *result = JOY_ERR_DEVICENOTREG;
            return nullptr;
        }
    }
    joy.devices.push_back(d);
    return d;
}

void JoyReleaseDevice(JoyDevice* device)
{
    if (!device)
        return;
    // Walks backwards because JoyReleaseEffect erases the entry: removing index 2 moves only
    // entries already visited.
    for (size_t i = joy.effects.size(); i-- > 0;)
        if (joy.effects[i]->device == device)
            JoyReleaseEffect(joy.effects[i]);
    // The haptic handle was opened from the joystick, so it is closed first. Both handles are null
    // on a fake.
    if (device->haptic)
        SDL_HapticClose(device->haptic);
    if (device->joystick)
        SDL_JoystickClose(device->joystick);
    joy.devices.erase(std::remove(joy.devices.begin(), joy.devices.end(), device),
                      joy.devices.end());
    delete device;
}

int JoyEnumObjects(JoyDevice* device, JoyObject* out, int max, int* count)
{
    *count = 0;
    // Tested before the planned failure, so a call on an unplugged device does not use one up.
    if (!Attached(device))
        return JOY_ERR_UNPLUGGED;
    if (int e = Planned(JOY_CALL_ENUM_OBJECTS))
        return e;
    int axes = 0, hats = 0, buttons = 0, forceAxes = 0;
    if (device->backend == JOY_FAKE) {
        const JoyFakeSpec& s = FindFake(device->instance)->spec;
        axes = s.axes;
        hats = s.hats;
        buttons = s.buttons;
        forceAxes = s.forceAxes;
    } else {
        axes = SDL_JoystickNumAxes(device->joystick);
        hats = SDL_JoystickNumHats(device->joystick);
        buttons = SDL_JoystickNumButtons(device->joystick);
        if (SDL_Haptic* h = SdlHaptic(device))
            forceAxes = SDL_HapticNumAxes(h);
    }
    // SDL gives a negative count on an error, and a real device may have more parts than JoyState
    // holds; the clamp covers both.
    axes = std::clamp(axes, 0, JOY_AXES);
    hats = std::clamp(hats, 0, JOY_HATS);
    buttons = std::clamp(buttons, 0, JOY_BUTTONS);
    auto add = [&](int kind, int actuator) {
        if (*count < max)
            out[(*count)++] = JoyObject{kind, actuator};
    };
    // Axes 0 to 5 have their index as kind, while 6 and 7 both become sliders. With 8 axes and
    // forceAxes = 1 only X is marked as an actuator.
    for (int i = 0; i < axes; i++)
        add(i < JOY_OBJ_SLIDER ? i : JOY_OBJ_SLIDER, i < forceAxes ? 1 : 0);
    for (int i = 0; i < hats; i++)
        add(JOY_OBJ_HAT, 0);
    for (int i = 0; i < buttons; i++)
        add(JOY_OBJ_BUTTON, 0);
    return JOY_OK;
}

int JoySetDeadZone(JoyDevice* device, int)
{
    // Neither backend applies a dead zone of its own: there is nothing to remove.
    return Attached(device) ? JOY_OK : JOY_ERR_UNPLUGGED;
}

int JoyAcquire(JoyDevice* device)
{
    if (!Attached(device))
        return JOY_ERR_UNPLUGGED;
    if (int e = Planned(JOY_CALL_ACQUIRE))
        return e;
    // Just a mark in this layer; neither backend is asked to reserve the device.
    device->acquired = 1;
    return JOY_OK;
}

int JoyPoll(JoyDevice* device)
{
    if (!Attached(device)) {
        if (device)
            device->acquired = 0;
        return JOY_ERR_INPUTLOST;
    }
    // A planned failure ends the acquisition as a lost device does, so the caller must go through
    // JoyAcquire again before the next reading.
    if (int e = Planned(JOY_CALL_POLL)) {
        device->acquired = 0;
        return e;
    }
    if (!device->acquired)
        return JOY_ERR_NOTACQUIRED;
    // Refreshes the readings SDL stores, which JoyGetState then fetches; without a poll before it,
    // that call may return old values. Fakes are changed directly by the test and need no refresh.
    if (device->backend == JOY_SDL)
        SDL_JoystickUpdate();
    return JOY_OK;
}

int JoyGetState(JoyDevice* device, JoyState* state)
{
    if (!Attached(device))
        return JOY_ERR_INPUTLOST;
    if (int e = Planned(JOY_CALL_GET_STATE))
        return e;
    if (!device->acquired)
        return JOY_ERR_NOTACQUIRED;
    if (device->backend == JOY_FAKE) {
        *state = FindFake(device->instance)->state;
        return JOY_OK;
    }
    SDL_Joystick* j = device->joystick;
    JoyState s{};
    const int axes = std::min(SDL_JoystickNumAxes(j), JOY_AXES);
    for (int i = 0; i < axes; i++)
        s.axes[i] = SdlAxis(SDL_JoystickGetAxis(j, i));
    // Hats the device lacks must be centred explicitly, because the zero they start with would
    // mean up.
    for (int i = 0; i < JOY_HATS; i++)
        s.hats[i] = JOY_HAT_CENTRED;
    const int hats = std::min(SDL_JoystickNumHats(j), JOY_HATS);
    for (int i = 0; i < hats; i++)
        s.hats[i] = SdlHat(SDL_JoystickGetHat(j, i));
    const int buttons = std::min(SDL_JoystickNumButtons(j), JOY_BUTTONS);
    for (int i = 0; i < buttons; i++)
        s.buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    *state = s;
    return JOY_OK;
}

int JoySetAutocentre(JoyDevice* device, int on)
{
    if (!Attached(device))
        return JOY_ERR_UNPLUGGED;
    if (int e = Planned(JOY_CALL_AUTOCENTRE))
        return e;
    if (device->backend == JOY_FAKE) {
        // The fake refuses when it has no force axes or its spec lacks the switch, matching SDL
        // devices without the autocentre feature.
        FakeDevice* f = FindFake(device->instance);
        if (!f->spec.forceAxes || !f->spec.autocentre)
            return JOY_ERR_UNSUPPORTED;
        f->force.autocentre = on ? 1 : 0;
        return JOY_OK;
    }
    SDL_Haptic* h = SdlHaptic(device);
    if (!h || !(SDL_HapticQuery(h) & SDL_HAPTIC_AUTOCENTER))
        return JOY_ERR_UNSUPPORTED;
    // SDL takes a strength in percent, so on means full strength.
    return SDL_HapticSetAutocenter(h, on ? 100 : 0) == 0 ? JOY_OK : JOY_ERR_GENERIC;
}

JoyEffect* JoyCreateConstantEffect(JoyDevice* device, int axes, int* result)
{
    *result = JOY_OK;
    if (!Attached(device)) {
        *result = JOY_ERR_UNPLUGGED;
        return nullptr;
    }
    if (int e = Planned(JOY_CALL_CREATE_EFFECT)) {
        *result = e;
        return nullptr;
    }
    // A request of 2 or more becomes two axes, and anything lower becomes one.
    axes = axes >= 2 ? 2 : 1;
    JoyEffect* fx = new JoyEffect;
    fx->device = device;
    fx->axes = axes;
    if (device->backend == JOY_FAKE) {
        FakeDevice* f = FindFake(device->instance);
        if (f->spec.forceAxes <= 0) {
            delete fx;
            *result = JOY_ERR_UNSUPPORTED;
            return nullptr;
        }
        f->force.effects++;
        f->force.effectAxes = axes;
    } else {
        SDL_Haptic* h = SdlHaptic(device);
        if (!h || !(SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT)) {
            delete fx;
            *result = JOY_ERR_UNSUPPORTED;
            return nullptr;
        }
        // Gain scales the whole device's effects; at 100 the level alone decides the force.
        if (SDL_HapticQuery(h) & SDL_HAPTIC_GAIN)
            SDL_HapticSetGain(h, 100);
        SDL_HapticConstant& c = fx->effect.constant;
        c.type = SDL_HAPTIC_CONSTANT;
        // One axis: the level's sign is the direction along the wheel's own axis.
        c.direction.type = axes == 1 ? SDL_HAPTIC_STEERING_AXIS : SDL_HAPTIC_CARTESIAN;
        c.length = SDL_HAPTIC_INFINITY;
        c.level = 0;
        // Uploaded with level 0, so starting the effect before the first JoyEffectSet applies no
        // force.
        fx->id = SDL_HapticNewEffect(h, &fx->effect);
        if (fx->id < 0) {
            delete fx;
            *result = JOY_ERR_DEVICEFULL;
            return nullptr;
        }
    }
    joy.effects.push_back(fx);
    return fx;
}

void JoyReleaseEffect(JoyEffect* effect)
{
    if (!effect)
        return;
    JoyDevice* d = effect->device;
    // A fake already pulled out is not found, and its count is left alone. An SDL effect is
    // destroyed through the haptic handle that made it, which must still be open here.
    if (d->backend == JOY_FAKE) {
        if (FakeDevice* f = FindFake(d->instance))
            f->force.effects--;
    } else if (d->haptic && effect->id >= 0) {
        SDL_HapticDestroyEffect(d->haptic, effect->id);
    }
    joy.effects.erase(std::remove(joy.effects.begin(), joy.effects.end(), effect),
                      joy.effects.end());
    delete effect;
}

int JoyEffectStart(JoyEffect* effect)
{
    if (!effect || !Attached(effect->device))
        return JOY_ERR_UNPLUGGED;
    if (int e = Planned(JOY_CALL_EFFECT_START))
        return e;
    if (!effect->device->acquired)
        return JOY_ERR_NOTACQUIRED;
    if (effect->device->backend == JOY_FAKE) {
        FindFake(effect->device->instance)->force.starts++;
        return JOY_OK;
    }
    // The haptic handle needs no test: creating the effect opened it, and JoyReleaseDevice closes
    // it after releasing the device's effects.
    return SDL_HapticRunEffect(effect->device->haptic, effect->id, 1) == 0 ? JOY_OK
                                                                           : JOY_ERR_GENERIC;
}

int JoyEffectSet(JoyEffect* effect, int directionX, int directionY, int magnitude)
{
    if (!effect || !Attached(effect->device))
        return JOY_ERR_UNPLUGGED;
    if (int e = Planned(JOY_CALL_EFFECT_SET))
        return e;
    // Clamped before the backends part, so a fake records limited values, and the level
    // calculation below stays within an int: 10000 * 32767 is 327670000.
    directionX = std::clamp(directionX, -10000, 10000);
    directionY = effect->axes == 2 ? std::clamp(directionY, -10000, 10000) : 0;
    magnitude = std::clamp(magnitude, -10000, 10000);
    if (effect->device->backend == JOY_FAKE) {
        JoyFakeForce& r = FindFake(effect->device->instance)->force;
        r.sets++;
        r.directionX = directionX;
        r.directionY = directionY;
        r.magnitude = magnitude;
        return JOY_OK;
    }
    // The level is scaled with truncation towards zero: 5000 becomes 163835000 / 10000 = 16383.
    SDL_HapticConstant& c = effect->effect.constant;
    c.direction.dir[0] = directionX;
    c.direction.dir[1] = directionY;
    // -10000..10000 to SDL's -32767..32767.
    c.level = Sint16(magnitude * 32767 / 10000);
    SDL_Haptic* h = effect->device->haptic;
    if (SDL_HapticUpdateEffect(h, effect->id, &effect->effect) != 0)
        return JOY_ERR_GENERIC;
    // Running it after each update means the new force takes effect even if JoyEffectStart was not
    // called before.
    return SDL_HapticRunEffect(h, effect->id, 1) == 0 ? JOY_OK : JOY_ERR_GENERIC;
}

// --- the fake backend ---

int JoyFakeAttach(const JoyFakeSpec& spec)
{
    // Takes the first free slot; when all are attached the loop falls through and the result is
    // -1.
    for (FakeDevice& f : fakes) {
        if (f.attached)
            continue;
        f = FakeDevice{};
        f.attached = 1;
        f.instance = nextFakeInstance++;
        f.spec = spec;
        std::strncpy(f.name, spec.name ? spec.name : "", JOY_NAME_SIZE - 1);
        // Points at the slot's own copy, so the caller's string need not outlive this call. The
        // fakes array does not move, which keeps the pointer valid.
        f.spec.name = f.name;
        for (uint32_t& h : f.state.hats)
            h = JOY_HAT_CENTRED;
        fakeChanged = 1;
        return f.instance;
    }
    return -1;
}

void JoyFakeDetach(int instance)
{
    if (FakeDevice* f = FindFake(instance)) {
        f->attached = 0;
        fakeChanged = 1;
    }
}

void JoyFakeReset()
{
    for (FakeDevice& f : fakes)
        f = FakeDevice{};
    // Cleared after the slots, so JoyDevicesChanged does not report the devices removed here.
    fakeChanged = 0;
    JoyInjectFailure(JOY_CALL_COUNT, 0);
}

void JoyFakeSetAxis(int instance, int axis, int value)
{
    FakeDevice* f = FindFake(instance);
    // Limited by the spec as well as the array: with axes = 2, setting axis 2 is ignored, as is an
    // unknown instance.
    if (f && axis >= 0 && axis < JOY_AXES && axis < f->spec.axes)
        f->state.axes[axis] = std::clamp(value, -1000, 1000);
}

void JoyFakeSetButton(int instance, int button, int pressed)
{
    FakeDevice* f = FindFake(instance);
    if (f && button >= 0 && button < JOY_BUTTONS && button < f->spec.buttons)
        f->state.buttons[button] = pressed ? 0x80 : 0;
}

void JoyFakeSetHat(int instance, int hat, uint32_t value)
{
    FakeDevice* f = FindFake(instance);
    if (f && hat >= 0 && hat < JOY_HATS && hat < f->spec.hats)
        f->state.hats[hat] = value;
}

JoyFakeForce JoyFakeForceOf(int instance)
{
    // A detached fake counts as unknown, so a test must read its record before JoyFakeDetach. The
    // default record has autocentre at -1, not 0.
    if (FakeDevice* f = FindFake(instance))
        return f->force;
    return JoyFakeForce{};
}

void JoyInjectFailure(int call, int code, int after)
{
    // This value is one past the last slot, which leaves it free to mean all of them.
    if (call == JOY_CALL_COUNT) {
        for (PlannedFailure& p : planned)
            p = PlannedFailure{};
        return;
    }
    if (call < 0 || call > JOY_CALL_COUNT)
        return;
    // Replaces a failure still waiting for the same call, so each kind of call has at most one
    // planned.
    planned[call] = PlannedFailure{1, code, after};
}
