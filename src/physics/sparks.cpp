/*
 * Keeps a pool of short-lived particles packed in the first SparkCount slots. SparkAdd fills the
 * next free slot, SparksStep ages and moves the live ones and closes each gap with the last spark,
 * and SparksDrawTo turns those in view into camera-facing quads in one batch. The pool's order is
 * not kept, so an index to a spark does not stay valid across a step. Ageing and motion use
 * integers; floats enter only through the wind and the drawing.
 */
#include "physics/sparks.h"

#include "physics/vec3.h"
#include "track/world.h"

Spark Sparks[SPARK_MAX];
int SparkCount = 0;
Material* SparkMaterial = nullptr;

namespace {

// The drawing's storage, made once: four corners and one quad per spark.
TraceVertex sparkVertices[SPARK_MAX * 4];
uint16_t sparkQuads[SPARK_MAX][4];

int32_t Mul16(int64_t a, int64_t b)
{
    return static_cast<int32_t>((a * b) >> 16);
}

}  // namespace

void SparksClear()
{
    SparkCount = 0;
}

void SparkAdd(const FxVector& pos, const FxVector& vel, int32_t startSize, int32_t endSize,
              const uint8_t colour[4], int32_t life)
{
    if (SparkCount >= SPARK_MAX || life <= 0)
        return;
    Spark& s = Sparks[SparkCount++];
    s.pos = pos;
    s.vel = vel;
    s.startSize = startSize;
    s.endSize = endSize;
    for (int k = 0; k < 4; k++)
        s.colour[k] = colour[k];
    s.age = 0;
    s.life = life;
}

void SparksStep()
{
    FxVector wind = {0, 0, 0};
    if (TrackWorld)
        wind = {FxFromFloat(TrackWorld->WindX), FxFromFloat(TrackWorld->WindY), 0};
    for (int i = 0; i < SparkCount;) {
        Spark& s = Sparks[i];
        s.age += 10;
        // Life left as a 16.16 fraction, squared. A spark past its life is removed even when
        // the fraction's square would come out large again.
        int32_t g = 0;
        if (s.age < s.life) {
            g = 65536 - static_cast<int32_t>((static_cast<int64_t>(s.age) << 16) / s.life);
            g = Mul16(g, g);
        }
        // g is the square of the life left, so 1025 removes a spark once an eighth or less
        // remains: with life 800 at age 700 the fraction is 8192 and its square 1024.
        if (g < 1025) {
            // The last spark takes this slot and is stepped in the same pass.
            s = Sparks[--SparkCount];
            continue;
        }
        int32_t* pos[3] = {&s.pos.x, &s.pos.y, &s.pos.z};
        const int32_t vel[3] = {s.vel.x, s.vel.y, s.vel.z};
        const int32_t w[3] = {wind.x, wind.y, wind.z};
        for (int k = 0; k < 3; k++) {
            // The stored velocity is never changed; g scales the original speed relative to the
            // wind, so the fading does not compound and the spark ends up drifting with the wind.
            int32_t v = FxWrapAdd(Mul16(FxWrapSub(vel[k], w[k]), g), w[k]);
            // 655 / 65536 is 0.01 s.
            *pos[k] = FxWrapAdd(*pos[k], Mul16(v, 655));
        }
        i++;
    }
}

void SparksDrawTo(const SparkView& view, float dustLod, TraceSink sink, void* context)
{
    if (dustLod < 0.2f)
        dustLod = 0.2f;
    if (dustLod > 1.0f)
        dustLod = 1.0f;
    const int32_t baseAlpha = 255 - RoundToInt(dustLod * 96.0f);
    int vertexCount = 0, quadCount = 0;
    for (int i = 0; i < SparkCount; i++) {
        const Spark& s = Sparks[i];
        const FxVector d = FxSub(s.pos, view.eye);
        const int64_t depth = FxDot(d, view.forward);
        if (depth <= 65536)
            continue;
        const int64_t left = s.life - s.age;  // ms, > 0 for every live spark
        const int32_t size =
            s.startSize +
            static_cast<int32_t>((static_cast<int64_t>(s.endSize) - s.startSize) * s.age / s.life);
        int64_t b = baseAlpha;
        // Fades in between 1 m and 2 m from the eye, so sparks do not pop at the cut above: at 1.5
        // m half the alpha is left.
        if (depth < 2 * 65536)
            b = b * (depth - 65536) / 65536;
        const int64_t alpha = s.colour[3] * b * left / s.life / 256;
        const uint32_t colour = (static_cast<uint32_t>(alpha & 0xFF) << 24) |
                                (uint32_t(s.colour[0]) << 16) | (uint32_t(s.colour[1]) << 8) |
                                s.colour[2];
        const float x = static_cast<float>(FxDot(d, view.right)) * FX_TO_METRES;
        const float y = static_cast<float>(FxDot(d, view.up)) * FX_TO_METRES;
        const float z = static_cast<float>(depth) * FX_TO_METRES;
        const float h = static_cast<float>(size) * FX_TO_METRES;
        TraceVertex* v = sparkVertices + vertexCount;
        v[0] = {x - h, y + h, z, 0.0f, 0.0f, colour};
        v[1] = {x + h, y + h, z, 1.0f, 0.0f, colour};
        v[2] = {x - h, y - h, z, 0.0f, 1.0f, colour};
        v[3] = {x + h, y - h, z, 1.0f, 1.0f, colour};
        uint16_t* q = sparkQuads[quadCount++];
        // The corners were written row by row, so the last two are swapped here to run round the
        // square.
        q[0] = static_cast<uint16_t>(vertexCount);
        q[1] = static_cast<uint16_t>(vertexCount + 1);
        q[2] = static_cast<uint16_t>(vertexCount + 3);
        q[3] = static_cast<uint16_t>(vertexCount + 2);
        vertexCount += 4;
    }
    if (quadCount == 0)
        return;
    // The batch points into static storage that the next drawing overwrites, so the sink must be
    // done with it by then.
    TraceBatch batch = {SparkMaterial, sparkVertices, vertexCount, sparkQuads, quadCount};
    sink(batch, context);
}
