// The world's start-light sequence, random start delay and wind with gusts.
#include <cmath>

#include "core/detmath.h"
#include "core/random.h"
#include "core/session.h"
#include "track/material.h"
#include "track/modelobject.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfWindRange = 6.6665f;  // m/s, half of 13.333
constexpr float kOneDegree = 0.017453293f;
constexpr float kMaxWindTurn = 0.5235988f;  // 30 degrees

// Adding half a turn flips both signs, so the result is X = strength * sin(dir) and Y = -strength
// * cos(dir): direction 0 at strength 5 gives (0, -5). It must run again after either value
// changes.
void WindVector(World& w)
{
    float s, c;
    DetSinCos(w.WindDir + kPi, s, c);
    w.WindX = -w.WindStrength * s;
    w.WindY = w.WindStrength * c;
}

// Each call stands for 10 ms. StartCountdownMs is the elapsed time at which the next change is
// due, not the time remaining. States 0 to 2 light one lamp each, a second apart, and state 3
// waits for green.
void StartLightStep(World& w)
{
    if (w.StartLightState < 4 && static_cast<int64_t>(w.StartElapsedMs) >= w.StartCountdownMs) {
        if (w.StartLightState < 3) {
            SetStartLight(w.StartLightState, 1);
            WorldUpdateLights(w);
            w.StartCountdownMs += 1000;
            // Gives back what RandomStartDelay took off. With a 5000 ms countdown and a delay of
            // 1200, the lamps light at 3800, 4800 and 5800, and green still comes at 8000.
            if (w.StartLightState == 2)
                w.StartCountdownMs += w.StartRandomDelayMs;
            ++w.StartLightState;
        } else {
            StartLightsGreen(WorldRaceHooks.RaceScreenCar ? WorldRaceHooks.RaceScreenCar()
                                                          : nullptr);
        }
    }
    w.StartElapsedMs += 10;
}

}  // namespace

// Without a record the lights go green at once and the wind stays calm. The times must be set
// before RandomStartDelay, which reads them.
void WorldRaceStart(World& w, int withRecord)
{
    RaceStartValues record;
    bool have = withRecord && WorldRaceHooks.RaceRecord && WorldRaceHooks.RaceRecord(record);
    w.StartRandomDelayMs = 0;
    w.StartElapsedMs = 0;
    if (have) {
        w.StartLightState = 0;
        // Three seconds are kept back for the one-second steps between the first lamp and green.
        w.StartCountdownMs = record.StartDelaySeconds * 1000 - 3000;
        for (int i = 0; i < 4; ++i)
            SetStartLight(i, 0);
    } else {
        StartLightsGreen(nullptr);
    }
    w.WindBaseDir = w.WindDir = w.WindDirRate = 0.0f;
    w.WindBaseStrength = w.WindBaseStrengthRoot = w.WindStrength = w.WindStrengthRate = 0.0f;
    w.WindX = w.WindY = 0.0f;
    if (have && !MpModeOn) {
        if (record.WindSetting != 0)
            RandomWind(w);
        RandomStartDelay(w);
    }
    WindVector(w);
}

void RandomStartDelay(World& w)
{
    RaceStartValues record;
    if (!WorldRaceHooks.RaceRecord || !WorldRaceHooks.RaceRecord(record))
        return;
    bool routeActive =
        WorldRaceHooks.LayoutRouteCheckpoints && WorldRaceHooks.LayoutRouteCheckpoints() >= 0;
    if (record.RaceLength == 0 || record.Qualifying || routeActive || !w.KnowledgePath ||
        static_cast<int64_t>(w.StartElapsedMs) >= w.StartCountdownMs)
        return;
    int64_t left = w.StartCountdownMs - static_cast<int64_t>(w.StartElapsedMs);
    int64_t r = NextRaceRandom() % 3000;
    // The delay cannot exceed the time left, so the first lamp is never due in the past.
    if (r > left)
        r = left;
    w.StartRandomDelayMs = static_cast<int32_t>(r);
    w.StartCountdownMs -= static_cast<int32_t>(r);
}

void RandomWind(World& w)
{
    RaceStartValues record;
    int setting = 1;
    if (WorldRaceHooks.RaceRecord && WorldRaceHooks.RaceRecord(record))
        setting = record.WindSetting;
    // A draw of 32768 gives about 3.33 m/s, or about 10 with setting 2. Other settings are raised
    // to at least 1 m/s.
    float strength = kHalfWindRange * static_cast<float>(NextRaceRandom()) / 65536.0f;
    if (setting == 2)
        strength += kHalfWindRange;
    else if (strength < 1.0f)
        strength = 1.0f;
    float direction = static_cast<float>(NextRaceRandom() - 32767) * kPi / 32768.0f;
    SetWind(w, strength, direction);
}

// Leaves WindX and WindY as they were; they follow at the next WindVector call. The strength must
// not be negative because of the square root.
void SetWind(World& w, float s, float d)
{
    w.WindBaseStrength = w.WindStrength = s;
    w.WindStrengthRate = 0.0f;
    w.WindBaseDir = w.WindDir = d;
    w.WindDirRate = 0.0f;
    w.WindBaseStrengthRoot = std::sqrt(s);
}

// Advances wind and start lights by one 10 ms step, so it must be called once per step. Random
// kicks change the rates, and the rates move strength and direction.
void UpdateWindGusts(World& w)
{
    float u = static_cast<float>(NextRaceRandom()) / 32768.0f - 1.0f;
    // The kick scales with the base strength, so a calm wind of 0 stays calm.
    w.WindStrengthRate += u * w.WindBaseStrength * 0.05f;
    w.WindStrength += w.WindStrengthRate * 0.01f;
    // A base of 6 keeps the gusts between 4.002 and 7.998. Reaching a limit also zeroes the rate,
    // or the wind would keep pushing against it.
    float low = 0.667f * w.WindBaseStrength, high = 1.333f * w.WindBaseStrength;
    if (w.WindStrength < low) {
        w.WindStrength = low;
        w.WindStrengthRate = 0.0f;
    } else if (w.WindStrength > high) {
        w.WindStrength = high;
        w.WindStrengthRate = 0.0f;
    }
    u = static_cast<float>(NextRaceRandom()) / 32768.0f - 1.0f;
    w.WindDirRate += u * kOneDegree;
    w.WindDir += w.WindDirRate * 0.01f;
    if (w.WindDir < w.WindBaseDir - kMaxWindTurn) {
        w.WindDir = w.WindBaseDir - kMaxWindTurn;
        w.WindDirRate = 0.0f;
    } else if (w.WindDir > w.WindBaseDir + kMaxWindTurn) {
        w.WindDir = w.WindBaseDir + kMaxWindTurn;
        w.WindDirRate = 0.0f;
    }
    WindVector(w);
    StartLightStep(w);
}

void WorldLightsOff(World& w)
{
    for (int i = 0; i < 4; ++i)
        SetStartLight(i, 0);
    WorldUpdateLights(w);
}

void WorldUpdateLights(World& w)
{
    if (DedicatedLevel || !GraphicsWanted)
        return;
    // Light 0 sets the colours for lights 1 and 2.
    for (int k = 0; k < 4; ++k) {
        w.StartLights[1].OffColour[k] = w.StartLights[2].OffColour[k] =
            w.StartLights[0].OffColour[k];
        w.StartLights[1].OnColour[k] = w.StartLights[2].OnColour[k] = w.StartLights[0].OnColour[k];
    }
    // Entries may be null after ForgetStartObject has removed an object.
    for (int i = 0; i < w.StartLightObjectCount && i < MAX_START_LIGHT_OBJECTS; ++i)
        if (w.StartLightObjects[i])
            ModelObjectRelease(w.StartLightObjects[i]);
}

void WorldResetLights(World& w)
{
    for (StartLight& light : w.StartLights)
        for (uint8_t*& t : light.Targets)
            t = nullptr;
    for (int i = 0; i < 4; ++i)
        SetStartLight(i, 0);
    ComputeMaterialColours(w.Materials);
}
