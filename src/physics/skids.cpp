#include "physics/skids.h"

#include "physics/vec3.h"

SkidMark SkidMarks[SKID_MAX];
int SkidHead = 0;
int SkidWrapped = 0;
Material* SkidMaterial = nullptr;

namespace {

// One batch at a time: up to 2048 quads of at most four new vertices each.
TraceVertex skidVertices[SKID_BATCH_QUADS * 4 + 2];
uint16_t skidQuads[SKID_BATCH_QUADS][4];

// Takes the head slot for a new segment. The segment that followed the slot's old content
// loses its start: it becomes the first segment of what is left of that mark.
int TakeHead()
{
    const int slot = SkidHead;
    SkidMark& old = SkidMarks[slot];
    if (old.next >= 0) {
        SkidMark& follower = SkidMarks[old.next];
        if (follower.prev == slot) {
            follower.prev = -1;
            follower.intensity = 0;
        }
    }
    if (++SkidHead >= SKID_MAX) {
        SkidHead = 0;
        SkidWrapped = 1;
    }
    return slot;
}

}  // namespace

void SkidMarksClear()
{
    SkidHead = 0;
    SkidWrapped = 0;
    for (SkidMark& s : SkidMarks)
        s = SkidMark{{0, 0, 0}, {0, 0, 0}, -1, -1, 0, 0, 255, 0, 0};
}

int SkidMarkAdd(const FxVector& left, const FxVector& right, float intensity, int previous,
                int pathNode)
{
    if (previous < -1 || previous >= SKID_MAX)
        previous = -1;
    int slot;
    int run;
    if (previous == -1) {
        slot = TakeHead();
        SkidMarks[slot].prev = -1;
        run = 0;
    } else {
        const int c = SkidMarks[previous].run;
        run = c + 1;
        if (run > 2) {
            // Stretch the mark's last segment instead of taking a new one.
            slot = previous;
            if (c == 8)
                run = 1;
        } else {
            slot = TakeHead();
            SkidMarks[previous].next = static_cast<int16_t>(slot);
            SkidMarks[slot].prev = static_cast<int16_t>(previous);
        }
    }
    SkidMark& s = SkidMarks[slot];
    s.left = left;
    s.right = right;
    s.pathNode = static_cast<uint16_t>(pathNode);
    int value = 0;
    if (s.prev >= 0) {
        float scaled = intensity * 255.0f;
        value = scaled != scaled ? 0 : RoundToInt(scaled);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
    }
    s.intensity = static_cast<uint8_t>(value);
    s.run = static_cast<uint8_t>(run);
    if (slot != previous) {
        s.next = -1;
        s.batch = 255;
    }
    return slot;
}

void SkidMarksDrawTo(int from, int to, TraceSink sink, void* context)
{
    if (from == 0 && to == 0)
        to = SKID_MAX;
    const int count = SkidWrapped ? SKID_MAX : SkidHead;
    const int first = SkidWrapped ? SkidHead : 0;
    const int fading = count > SKID_FADE_START ? count - SKID_FADE_START : 0;
    int batchNumber = 0, vertexCount = 0, quadCount = 0;
    auto flush = [&]() {
        if (quadCount > 0 || vertexCount > 0) {
            TraceBatch batch = {SkidMaterial, skidVertices, vertexCount, skidQuads, quadCount};
            sink(batch, context);
        }
        vertexCount = 0;
        quadCount = 0;
    };
    auto addPair = [&](const SkidMark& s, uint32_t colour) {
        const int index = vertexCount;
        skidVertices[vertexCount++] = {s.left.x * FX_TO_METRES,
                                       s.left.y * FX_TO_METRES,
                                       s.left.z * FX_TO_METRES,
                                       0.0f,
                                       0.5f,
                                       colour};
        skidVertices[vertexCount++] = {s.right.x * FX_TO_METRES,
                                       s.right.y * FX_TO_METRES,
                                       s.right.z * FX_TO_METRES,
                                       1.0f,
                                       0.5f,
                                       colour};
        return index;
    };
    for (int n = 0; n < count; n++) {
        const int slot = (first + n) % SKID_MAX;
        SkidMark& s = SkidMarks[slot];
        const int i = s.pathNode;
        const bool inRange = from < to ? (i >= from && i < to) : (i >= from || i < to);
        if (!inRange || batchNumber >= SKID_MAX_BATCHES) {
            // Not drawn this time: nothing may reuse vertices it had in an older drawing.
            s.batch = 255;
            continue;
        }
        // Pairs of segments that start a mark add vertices without a quad; a batch whose
        // vertex store is full is drawn early.
        if (vertexCount + 4 > static_cast<int>(sizeof skidVertices / sizeof skidVertices[0])) {
            flush();
            if (++batchNumber >= SKID_MAX_BATCHES) {
                s.batch = 255;
                continue;
            }
        }
        // The oldest segments fade: f runs from 1 - fading / 512 up by 1/512 per segment.
        const int f512 = n < fading ? 512 - fading + n : 512;
        auto alphaOf = [f512](const SkidMark& m) {
            return static_cast<uint32_t>(f512 <= 0 ? 0 : m.intensity * f512 / 512) << 24;
        };
        const int index = addPair(s, alphaOf(s));
        s.batch = static_cast<uint8_t>(batchNumber);
        s.vertex = static_cast<uint16_t>(index);
        if (s.prev < 0)
            continue;
        const SkidMark& p = SkidMarks[s.prev];
        int prevIndex;
        if (p.batch == batchNumber) {
            prevIndex = p.vertex;
        } else {
            // The previous pair lies in another batch or was not drawn: add it again here.
            prevIndex = addPair(p, alphaOf(p));
        }
        uint16_t* q = skidQuads[quadCount++];
        q[0] = static_cast<uint16_t>(prevIndex);
        q[1] = static_cast<uint16_t>(prevIndex + 1);
        q[2] = static_cast<uint16_t>(index + 1);
        q[3] = static_cast<uint16_t>(index);
        if (quadCount == SKID_BATCH_QUADS) {
            flush();
            batchNumber++;
        }
    }
    if (batchNumber < SKID_MAX_BATCHES)
        flush();
}
