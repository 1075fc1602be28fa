// The car mixer and the car stream.
#include "sound/carmixer.h"

#include <cmath>
#include <cstring>

#include "core/gametime.h"
#include "core/messages.h"
#include "physics/car.h"
#include "physics/engine.h"
#include "physics/remote.h"
#include "platform/audio/audio.h"
#include "race/racerecord.h"
#include "sound/carsound.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "track/pathfollow.h"

// Mixes car sound in blocks of 441 stereo frames and keeps a looping stream buffer filled a set
// lead ahead of playback. StreamSoundBlock picks the block to fill and calls MixCarSounds, which
// sorts the cars by distance, adds their layers to the main and dry blocks, sets the echo gains
// from the road at the first car, runs the echo rings and limits the sum. InitEchoLines has to
// come first, since it gives the lines their rings and lengths, and SetSoundListener after it,
// since it clears the valid flag. The blocks, rings and filter memory are static, so two mixes
// must not overlap.
EchoLine EchoLines[ECHO_LINES];
Car* SoundCars[SOUND_CAR_MAX];
int SoundCarCount = 0;
int SoundListenerValid = 0;
int CarSoundEnabled = 0;
int SoundClipping = 0;
const float* SoundDelaySetting = nullptr;
const float* SoundEchoBoost = nullptr;
const int* SoundWindowInactive = nullptr;

namespace {

constexpr int BLOCK = SOUND_BLOCK_FRAMES;
constexpr int STREAM = CAR_STREAM_FRAMES;  // 64 blocks

// The three float blocks of one step (left and right interleaved, 16-bit units): main (feeds
// the echoes), dry (no echo) and the echoes' output.
float mainBlock[2 * BLOCK], dryBlock[2 * BLOCK], echoBlock[2 * BLOCK];
// The longest line, 120 m, needs about 32073 frames, so it fits in a ring of 44100.
float echoRings[ECHO_LINES][ECHO_RING_FRAMES][2];
// The last filtered value of either side, carried from block to block so that the filter does not
// jump at a block's edge.
float lowPass[2];
// Squared distances, parallel to SoundCars; the two arrays must be shifted together.
float soundCarDistance[SOUND_CAR_MAX];

float SettingOr(const float* setting, float none)
{
    return setting ? *setting : none;
}

// Without an installed hook the replay counts as not seeking.
bool ReplaySeeking()
{
    return MessageHooks.replaySeeking && MessageHooks.replaySeeking();
}

// Inserted before the first entry that is not nearer; a car beyond the 32nd place is not heard.
void InsertSoundCar(Car* car, float distanceSq)
{
    int at = 0;
    // The strict comparison puts a car ahead of earlier ones at the same distance, which is why
    // the listener's own car needs a key below zero.
    while (at < SoundCarCount && soundCarDistance[at] < distanceSq)
        ++at;
    if (at >= SOUND_CAR_MAX)
        return;
    // With a full list the shift starts at the last place, so the farthest car drops out; with 5
    // cars it starts at the free place 5.
    const int last = SoundCarCount < SOUND_CAR_MAX ? SoundCarCount : SOUND_CAR_MAX - 1;
    for (int i = last; i > at; --i) {
        SoundCars[i] = SoundCars[i - 1];
        soundCarDistance[i] = soundCarDistance[i - 1];
    }
    SoundCars[at] = car;
    soundCarDistance[at] = distanceSq;
    if (SoundCarCount < SOUND_CAR_MAX)
        ++SoundCarCount;
}

void BuildSoundCarList()
{
    SoundCarCount = 0;
    if (!CurrentRace)
        return;
    for (const PlayerSlot& slot : CurrentRace->Slots) {
        Car* car = slot.Car;
        if (!car)
            continue;
        if (SoundListener.InCar && car == SoundListener.ListenerCar)
            InsertSoundCar(car, -1.0f);  // first whatever else stands at the listener
        else
            InsertSoundCar(car, FxDistanceSq(car->Pos, SoundListener.Position));
    }
    RemoteView.soundList = SoundCars;
    RemoteView.soundCount = SoundCarCount;
}

// The cars' layers into main and dry: the first five in full, the others muted (their
// engines keep their phase so that they come back without a click).
void UpdateSoundCars(float& cockpitLowPass)
{
    // Counted afresh by the mixers during the loop; the gain made from it below takes effect in
    // the next block.
    SoundVoiceCount = 0;
    const bool seeking = ReplaySeeking();
    for (int k = 0; k < SoundCarCount; ++k) {
        Car& car = *SoundCars[k];
        // A car that fails this is still updated, muted, so that its channels ramp down to zero
        // instead of stopping dead.
        const bool full = k < SOUND_CARS_FULL && car.Active && !car.SingleStep && !seeking;
        int viewKind = SoundListener.ViewKind;
        int inCar = 0;
        if (&car == SoundListener.ListenerCar) {
            if (viewKind == 0) {
                cockpitLowPass = car.Engine.Sound.Params[ESP_COCKPIT_MUFFLING];
                inCar = SoundListener.InCar;
            } else if (!SoundListener.Editor) {
                // The follow camera hears its car as its own; so does a custom view outside
                // the car, while one inside it hears the car from within.
                if (SoundListener.CameraMode == 0)
                    viewKind = 3;
                else if (SoundListener.CameraMode == 4) {
                    if (SoundListener.InCar)
                        inCar = 1;
                    else
                        viewKind = 3;
                }
            }
        }
        UpdateCarSounds(car, BLOCK, inCar, viewKind, full ? 0 : 1, mainBlock, dryBlock);
    }
    // Up to 10 voices leave the gain at 1, 55 give 0.5, and from 91 on it stays at 0.1. A lower
    // gain raises the level below which the mixers drop a sound.
    float gain = 1.0f - float(SoundVoiceCount - 10) * 0.011111111f;
    SoundLoadGain = gain < 0.1f ? 0.1f : (gain > 1.0f ? 1.0f : gain);
}

void CockpitLowPass(float b)
{
    // One-pole filter: a larger b keeps more of the previous output and muffles more. With b 0.5 a
    // jump from 0 to 100 comes out as 50, 75, 87.5.
    for (int f = 0; f < BLOCK; ++f)
        for (int c = 0; c < 2; ++c) {
            float y = (1.0f - b) * mainBlock[2 * f + c] + b * lowPass[c];
            // Values this small are inaudible in 16-bit units; zeroing them ends the decay, which
            // would otherwise trail off into ever smaller numbers.
            if (y > -0.1f && y < 0.1f)
                y = 0.0f;
            lowPass[c] = y;
            mainBlock[2 * f + c] = y;
        }
}

void EchoTarget(float target, float& gain, float& step)
{
    // Targets near zero cut the gain at once; others are reached by a ramp of one block. From 0.2
    // to 0.641 the step is 0.441 / 441 = 0.001.
    if (target < 0.0001f) {
        gain = 0.0f;
        step = 0.0f;
    } else if (std::fabs(target - gain) <= 0.0001f) {
        gain = target;
        step = 0.0f;
    } else {
        step = (target - gain) / float(BLOCK);
    }
}

// The oldest frame of each line out into the echo block, then this block's main sound (and a
// fifth of the echoes, crossed over) in at the same places.
void RunEchoLines()
{
    // The read pass uses its own cursor and leaves Write alone, so that the second pass overwrites
    // just the frames read here. This needs lines no shorter than a block; the shortest has 486
    // frames against 441.
    for (EchoLine& line : EchoLines) {
        int r = line.Write;
        for (int f = 0; f < BLOCK; ++f) {
            echoBlock[2 * f] += line.Ring[r][0];
            echoBlock[2 * f + 1] += line.Ring[r][1];
            if (++r >= line.Length)
                r = 0;
        }
    }
    // The echoes feed back into the rings, so without this dead zone of half a 16-bit unit a faint
    // remainder would keep circulating.
    for (float& v : echoBlock)
        if (v > -0.5f && v < 0.5f)
            v = 0.0f;
    for (EchoLine& line : EchoLines) {
        for (int f = 0; f < BLOCK; ++f) {
            // The gain is applied on entry, so sound already in a ring keeps the gain it went in
            // with. The feedback is the sum of all the lines, not just this one's own output.
            line.GainL += line.StepL;
            line.GainR += line.StepR;
            line.Ring[line.Write][0] =
                line.GainL * (echoBlock[2 * f + 1] * 0.2f + mainBlock[2 * f]);
            line.Ring[line.Write][1] =
                line.GainR * (echoBlock[2 * f] * 0.2f + mainBlock[2 * f + 1]);
            if (++line.Write >= line.Length)
                line.Write = 0;
        }
    }
}

}  // namespace

void SetSoundListener(const FxVector& position, const Vec3& velocity, const Matrix3& orient,
                      const Car* car, int inCar, int viewKind, int cameraMode, int editor)
{
    SoundListener.Position = position;
    SoundListener.Velocity = velocity;
    SoundListener.Orient = orient;
    // Kept as a pointer and compared with the cars' addresses in this mixer, not read through.
    SoundListener.ListenerCar = car;
    SoundListener.InCar = inCar;
    SoundListener.ViewKind = viewKind;
    SoundListener.CameraMode = cameraMode;
    SoundListener.Editor = editor;
    SoundListenerValid = 1;
}

void EchoGainsFromRoad(const FollowerEcho* road, const Matrix3& o, float boost)
{
    if (!road) {
        // Zero gains stop new sound from entering; what the rings already hold still plays out
        // once.
        for (EchoLine& line : EchoLines)
            line.GainL = line.GainR = line.StepL = line.StepR = 0.0f;
        return;
    }
    // The road's right, (y, -x), along the listener's right axis: 1 when the listener faces
    // down the road, -1 when it looks back up it (the walls then swap sides).
    const float c = road->DirY * o.m[0][0] - road->DirX * o.m[1][0];
    // The two weights add up to 1. At c = 1 left takes the left wall alone, at c = -1 the right
    // one, and at c = 0 both sides get the average.
    const float g = (1.0f - c) * 0.5f, h = (1.0f + c) * 0.5f;
    float lo = 0.0f, hi = 0.0f;
    EchoRowSpan(road->Left, road->Right, lo, hi);
    const float fraction = (road->Lateral - lo) / (hi - lo);
    int row = 0;
    float t = 0.0f;
    if (fraction >= 1.0f) {
        row = ECHO_ROWS - 1;
    } else if (fraction > 0.0f) {
        // Position between table rows: u = 2.25 gives row 2 and t = 0.25, a quarter of the way to
        // row 3.
        const float u = fraction * float(ECHO_ROWS - 1);
        row = int(std::floor(u));
        row = row < 0 ? 0 : (row > ECHO_ROWS - 2 ? ECHO_ROWS - 2 : row);
        t = u - float(row);
    }
    const uint8_t* a = road->Table[row];
    // The last row serves as its own neighbour, which keeps the read inside the table.
    const uint8_t* b = road->Table[row + 1 < ECHO_ROWS ? row + 1 : row];
    // With boost 0.5 the factor is 0.012, so a table value of 50 becomes a gain of 0.6.
    const float s = (boost + 1.0f) * 0.008f;
    for (int j = 0; j < ECHO_LINES; ++j) {
        const float lj = s * (float(a[j]) * (1.0f - t) + float(b[j]) * t);
        const float rj =
            s * (float(a[ECHO_DISTANCES + j]) * (1.0f - t) + float(b[ECHO_DISTANCES + j]) * t);
        EchoLine& line = EchoLines[j];
        EchoTarget(rj * g + lj * h, line.GainL, line.StepL);
        EchoTarget(lj * g + rj * h, line.GainR, line.StepR);
    }
}

int16_t SoftLimit(float sum, float gain, int& clipped)
{
    const float v = gain * 32767.0f;
    float x = sum / 32767.0f;
    // The flag is set but not cleared here, so one call over the range marks the whole block; the
    // caller resets it beforehand.
    if (x > 1.0f || x < -1.0f) {
        clipped = 1;
        x = x > 1.0f ? 1.0f : -1.0f;
    }
    // The curve 1.5x - 0.5x³ is steepest at zero and flat at full scale. At gain 1 a sum of
    // 16383.5 is x = 0.5 and comes out as 22527.
    float y = std::round(x * (1.5f * v - 0.5f * v * x * x));
    // A gain above 1 can push the curve past 16 bits, hence the second clamp before the cast.
    y = y > 32767.0f ? 32767.0f : (y < -32767.0f ? -32767.0f : y);
    return int16_t(y);
}

void MixCarSounds(int16_t* out)
{
    // While no listener is valid the list of the previous block stays in use.
    if (SoundListenerValid)
        BuildSoundCarList();
    float cockpit = 0.0f;
    if (SoundCarCount > 0)
        UpdateSoundCars(cockpit);

    FollowerEcho road;
    // The list is sorted, so entry 0 is the listener's own car or else the nearest.
    const bool haveRoad =
        SoundCarCount > 0 && FollowerEchoAt(SoundCars[0]->Follower, SoundCars[0]->Pos, road);
    // Filtered before the echoes are fed, so the cockpit muffles them too, while the dry block
    // stays clear.
    if (cockpit > 0.0f)
        CockpitLowPass(cockpit);
    EchoGainsFromRoad(haveRoad ? &road : nullptr, SoundListener.Orient,
                      SettingOr(SoundEchoBoost, 0.5f));
    RunEchoLines();
    // Added after the echo pass and the filter, so the interface voices are neither echoed nor
    // muffled.
    if (UiVoiceCount > 0)
        VoicesMix(mainBlock);

    SoundClipping = 0;
    for (int i = 0; i < 2 * BLOCK; ++i)
        out[i] = SoftLimit(dryBlock[i] + echoBlock[i] + mainBlock[i], CarGain, SoundClipping);
    // The layers and echoes add to these blocks, so they have to be empty before the next step.
    std::memset(mainBlock, 0, sizeof mainBlock);
    std::memset(dryBlock, 0, sizeof dryBlock);
    std::memset(echoBlock, 0, sizeof echoBlock);
}

void StreamSoundBlock(PhysList*, int frameLast)
{
    if (SoundState == 0 || !CarSoundEnabled || !SoundListenerValid || GameSpeed < 0.24f ||
        GameSpeed > 1.01f || (SoundWindowInactive && *SoundWindowInactive))
        return;
    // 0.1 s is 4410 frames, ten blocks.
    const int lead = int(std::lround(SettingOr(SoundDelaySetting, 0.1f) * 44100.0f));
    if (!CarStreamRunning) {
        if (CarStreamSpeed != GameSpeed) {
            CarStreamBufferRelease();
            CarStreamBufferCreate();
        }
        if (CarStreamBuffer && ClearAndPlayBuffer(CarStreamBuffer, STREAM, 1, 1)) {
            CarStreamRunning = 1;
            // The first whole block beyond the lead: 4851 for a lead of 4410. Mixing begins with
            // the next call.
            CarStreamWrite = (lead / BLOCK + 1) * BLOCK;
        }
        return;
    }
    int playByte = 0, writeByte = 0;
    if (const int code = AudioGetPosition(CarStreamBuffer, &playByte, &writeByte)) {
        SoundFail("GetCurrentPosition:P", code);
        return;
    }
    // Four bytes make one stereo frame of 16-bit samples.
    const int play = playByte / 4;
    // The first block start beyond play position and lead, wrapped round the ring: play 1000 and
    // lead 4410 give block 13, frame 5733.
    int target = ((lead + play) / BLOCK + 1) * BLOCK % STREAM;
    if (target == CarStreamWrite) {
        if (frameLast != 1)
            return;
        target = (CarStreamWrite + BLOCK) % STREAM;
    } else {
        // Measured forwards round the ring; adding STREAM keeps the remainder positive. Play 28000
        // and write 441 give 665 frames ahead.
        const int writeAhead = (CarStreamWrite - play + STREAM) % STREAM;
        const int targetAhead = (target - play + STREAM) % STREAM;
        if (writeAhead > targetAhead) {
            // One block ahead is the normal extra block and just waits. Any other excess,
            // including a writer that playback has overtaken, moves the writer to the target.
            if (writeAhead - targetAhead != BLOCK)
                CarStreamWrite = target;
            return;
        }
    }
    // Writes stay on block boundaries and the ring is a whole number of blocks, so a block does
    // not wrap and the first region holds it entirely.
    do {
        void *p1 = nullptr, *p2 = nullptr;
        int n1 = 0, n2 = 0;
        if (const int code =
                AudioLock(CarStreamBuffer, CarStreamWrite * 4, BLOCK * 4, &p1, &n1, &p2, &n2)) {
            SoundFail("Lock:P", code);
            return;
        }
        MixCarSounds(static_cast<int16_t*>(p1));
        CarStreamWrite = (CarStreamWrite + BLOCK) % STREAM;
        AudioUnlock(CarStreamBuffer, p1, n1, p2, n2);
    } while (frameLast != 0 && CarStreamWrite != target && CarStreamRunning);
}

void InitEchoLines()
{
    // Powers of the float 120^(1/8): 1.819, 3.310, ... 120 m.
    const float step = std::pow(120.0f, 0.125f);
    float distance = 1.0f;
    for (int k = 0; k < ECHO_LINES; ++k) {
        // Multiplied before use, so the first line lies at 1.819 m and not at 1 m.
        distance *= step;
        EchoLine& line = EchoLines[k];
        std::memset(echoRings[k], 0, sizeof echoRings[k]);
        line.Ring = echoRings[k];
        line.GainL = line.GainR = 0.2f;
        line.StepL = line.StepR = 0.0f;
        // The round trip at 330 m/s: 88200 / 330 frames a metre.
        line.Length = int(std::lround(distance * 267.27274f));
        line.Write = 0;
    }
    lowPass[0] = lowPass[1] = 0.0f;
    CarSoundEnabled = 1;
    SoundListenerValid = 0;
}

void ResetListener()
{
    SoundListener.Position = ReferenceOrigin;
    SoundListener.Orient = MatrixIdentity();
    SoundListener.Velocity = {0.0f, 0.0f, 0.0f};
    SoundListener.ListenerCar = nullptr;
    SoundListener.InCar = 0;
    SoundListener.ViewKind = 1;
    SoundLoadGain = 1.0f;
    SoundListenerValid = 0;
    CarSoundEnabled = 0;
    // Empties the list so that no pointers to the race's cars are followed afterwards.
    SoundCarCount = 0;
    CarStreamStop();
}

int CarSoundRunning()
{
    return CarStreamRunning;
}
