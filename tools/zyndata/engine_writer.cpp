/*
 * Writes an engine record to a ZYNENG file, field by field, and holds the sound parameter
 * defaults. The order of the Write calls is the file layout, so moving or adding a field changes
 * the format. A caller should start from DefaultEngineRecord, because EngineFileRecord itself
 * gives the sound array no initial values.
 */
#include "zyndata/engine_writer.h"

#include "app/datafile.h"

const float EngineSoundDefaultParams[ENGINE_SOUND_PARAM_COUNT] = {
    40, 0.5f, 0.2f, 0.05f, 2, 0.1f, 0.1f, 0, 150000, 1, 0.8f, 0.6f, 0.8f, 6000, 1,
    0.8f, 0.6f, 0.6f, 0.3f, 0.6f, 1, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f, 0.02f, 0.08f, 1,
};

EngineFileRecord DefaultEngineRecord()
{
    EngineFileRecord e;
    for (int i = 0; i < ENGINE_SOUND_PARAM_COUNT; i++)
        e.sound[i] = EngineSoundDefaultParams[i];
    return e;
}

namespace {

// A wave record: count byte, a byte, kind 3 (32-bit samples), type, i32 count, samples.
void WriteWave(DataFile& f, const EngineWave& w)
{
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 3);
    WriteByte(f, w.type);
    WriteInt(f, int32_t(w.samples.size()));
    for (int32_t s : w.samples)
        WriteInt(f, s);
}

} // namespace

bool WriteEngineFile(const char* path, const EngineFileRecord& e, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "ZYNENG", ENGINE_FILE_VERSION))
    {
        if (error)
            *error = std::string("Could not create file : ") + path;
        return false;
    }
    // Keeps the low four flag bits and forces the inner-version bit, because the version byte
    // follows at once: flags 1 (turbo) is stored as 9.
    WriteInt(f, int32_t((e.flags & 15u) | ENGINE_HAS_INNER));
    WriteByte(f, ENGINE_INNER_VERSION);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteFloat(f, e.displacement);
    WriteByte(f, e.cylinders);
    WriteByte(f, e.layout);
    WriteWord(f, 0);
    WriteFloat(f, e.maxBoost);
    WriteFloat(f, e.turboLag);
    WriteFloat(f, e.torqueFactor);
    WriteFloat(f, e.widthFactor);
    WriteFloat(f, e.torqueLimit);
    WriteFloat(f, e.revLimit);
    WriteFloat(f, e.peakSpeedFactor);
    for (int i = 0; i < ENGINE_WAVE_COUNT; i++)
    {
        // A non-turbo engine has no turbo whine waves (1 and 5).
        bool dropped = !(e.flags & ENGINE_TURBO) && (i == 1 || i == 5);
        // A dropped wave still goes out as an empty record, which keeps the later waves and the
        // sound parameters in their places.
        WriteWave(f, dropped ? EngineWave() : e.waves[i]);
    }
    for (int i = 0; i < ENGINE_SOUND_PARAM_COUNT; i++)
        WriteFloat(f, e.sound[i]);
    if (!CloseDataFile(f))
    {
        if (error)
            *error = std::string("Could not write file : ") + path;
        return false;
    }
    return true;
}
