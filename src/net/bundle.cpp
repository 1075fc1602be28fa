/*
 * Carries game packets from the moment they are queued to the tick that runs them. Packets collect
 * in Bundle; SendGameBundle hands the closed frame to the transport and to the local ring,
 * ReceiveBundle fills the ring of the connection a frame came from, and StepGameTick takes a block
 * from each ring that is far enough ahead and passes its packets to HandleStatePacket. A block's
 * position in its ring stands for its tick, so ticks without packets need a blank block too.
 * StepGameTick does not wait for late connections: AllConnsReady answers that question beforehand.
 */
#include "net/bundle.h"

#include <cfenv>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "net/connrecord.h"
#include "net/statepacket.h"
#include "net/synccheck.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/results.h"

uint32_t CurrentTick = 0;
uint32_t SessionStartMs = 0;
uint32_t ExecutedTick = 0;
int32_t ExecDelay = 0;
int32_t StoreLead = 0;
uint32_t LastBundleTick = 0;
uint32_t MprStartTick = 0;
int SessionEnded = 0;
GameBundle Bundle;
BundleSender SendBundleFrame = nullptr;
void (*RemoveSlotCar)(int slotIndex) = nullptr;

namespace {

// The 1 is the packet's own length byte, so the longest packet fills an empty bundle exactly: 6 +
// 1 + 246 = 253.
constexpr int kMaxPacket = BUNDLE_FRAME_BYTES - BUNDLE_HEAD_BYTES - 1;  // 246

uint32_t Next(uint32_t index)
{
    return (index + 1) % STORE_RING_BYTES;
}

void StoreOverflow(int conn, const char* label)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.24s : OVERFLOW - %s", Conns[conn].Nickname, label);
    AddMessage(text, MSG_COLOUR_ERROR);
    Conns[conn].KickByte = 2;  // the transport closes a connection whose store overflowed
}

bool ValidConn(int conn)
{
    return conn >= 0 && conn < MAX_CONNS;
}

}  // namespace

void BundleReset()
{
    // A fresh GameBundle has 6 in Frame[0], which keeps the first packet clear of the head.
    // SessionEnded and the function pointers keep their values.
    Bundle = GameBundle{};
    CurrentTick = SessionStartMs = ExecutedTick = LastBundleTick = MprStartTick = 0;
    ExecDelay = 0;
    StoreLead = 0;
}

int StoreFree(const PacketStore& store)
{
    // Read equal to Write means empty, so one byte of the ring must stay unused: an empty ring
    // reports 4095, and Read 5 with Write 4 reports 0.
    return int((store.Read + STORE_RING_BYTES - store.Write - 1) % STORE_RING_BYTES);
}

bool StoreWouldOverflow(int length)
{
    const int local = ValidConn(LocalConnIndex) ? LocalConnIndex : 0;
    // Counts what the open bundle already holds, not just the new packet. With 2300 bytes free, an
    // empty bundle and a 246-byte packet, 2300 - (6 + 246 + 1) = 2047, which is below 2048 and
    // refused.
    return StoreFree(Conns[local].Store) - (Bundle.Frame[0] + length + 1) < STORE_KEEP_FREE;
}

void (*QueuedPacketRecorder)(const uint8_t* bytes, int length) = nullptr;

void QueueGamePacket(const uint8_t* bytes, int length)
{
    if (MprPlaybackOn || !bytes || length < 1 || length > kMaxPacket)
        return;
    // A fill of 200 and a 60-byte packet would reach 261, past 253, so the open bundle goes out
    // first and the packet starts the next one at index 6.
    if (Bundle.Frame[0] + length + 1 > BUNDLE_FRAME_BYTES) {
        if (NetworkDebug)
            AddMessage("Emergency send", MSG_COLOUR_ERROR);
        SendGameBundle(0);
    }
    uint8_t* at = Bundle.Frame + Bundle.Frame[0];
    at[0] = uint8_t(length);
    std::memcpy(at + 1, bytes, size_t(length));
    Bundle.Frame[0] = uint8_t(Bundle.Frame[0] + length + 1);
}

void QueueAndRecordPacket(const uint8_t* bytes, int length)
{
    // The same tests as in QueueGamePacket come before the recorder, so it never gets a packet
    // that the queue would then drop.
    if (MprPlaybackOn || !bytes || length < 1 || length > kMaxPacket)
        return;
    if (QueuedPacketRecorder)
        QueuedPacketRecorder(bytes, length);
    QueueGamePacket(bytes, length);
}

int QueueGamePacketChecked(const uint8_t* bytes, int length)
{
    if (MprPlaybackOn)
        return 0;
    if (StoreWouldOverflow(length)) {
        AddMessage("Avoiding buffer overflow", MSG_COLOUR_ERROR);
        return 0;
    }
    QueueGamePacket(bytes, length);
    return 1;
}

void SendGameBundle(int)
{
    uint8_t* f = Bundle.Frame;
    f[1] = 0;
    PutLe16(f + 2, CurrentTick);
    f[4] = f[5] = 0;
    LastBundleTick = CurrentTick;
    const int fill = f[0];
    // The fill index counts byte 0 and the sent length does not: an empty bundle has fill 6 and
    // sends 5. ReceiveBundle rejects a frame that breaks this relation.
    f[0] = uint8_t(fill - 1);
    if (MpModeOn && SendBundleFrame)
        SendBundleFrame(f, fill);
    const int local = ValidConn(LocalConnIndex) ? LocalConnIndex : 0;
    // Without packets the length is 0 and StoreBlock stores a blank, so the bundle still accounts
    // for one tick.
    StoreBlock(local, f + BUNDLE_HEAD_BYTES, fill - BUNDLE_HEAD_BYTES);
    ++Bundle.BundleSeq;
    // With CurrentTick 100, StoreLead 50 and BundleSeq at 148 after this bundle, two blanks bring
    // it to 150. The 64-bit sums keep the signed lead from mixing with unsigned counters.
    while (int64_t(Bundle.BundleSeq) < int64_t(CurrentTick) + StoreLead) {
        StoreBlank(local);
        ++Bundle.BundleSeq;
    }
    f[0] = BUNDLE_HEAD_BYTES;
}

void ReceiveBundle(int conn, const uint8_t* frame, int length)
{
    if (!ValidConn(conn) || conn >= ConnRecordCount || !frame || length < BUNDLE_HEAD_BYTES ||
        frame[0] != length - 1 || frame[1] != 0)
        return;
    ConnRecord& c = Conns[conn];
    if (c.Leaving)
        return;
    const uint16_t t = GetLe16(frame + 2);
    // The 16-bit subtraction survives a wrap of the stamp: CurrentTick 65540 against a bundle
    // stamped 65535 gives 5.
    c.TickDiff = int16_t(uint16_t(CurrentTick - t));
    c.ReportedDiff = GetLeI16(frame + 4);
    // Before any tick has run, a connection's first bundle sets where its count begins, so the gap
    // below is measured from its own stamp and not from 0.
    if (ExecutedTick == 0 && c.Store.Count == 0) {
        c.FirstStamp = t;
        c.Store.Count = t;
    }
    // The stamp carries only 16 bits: the gap is taken modulo 65536 as a signed number.
    const int gap = int16_t(uint16_t(t + uint32_t(StoreLead) - c.Store.Count));
    StoreBlock(conn, frame + BUNDLE_HEAD_BYTES, length - BUNDLE_HEAD_BYTES);
    // The block itself covers one tick of the gap. With stamp 100, StoreLead 50 and Count 148 the
    // gap is 2, so one block and one blank bring Count to 150, the same total the sender pads its
    // own store to.
    for (int i = 1; i < gap; ++i)
        StoreBlank(conn);
}

void StoreBlank(int conn)
{
    if (!ValidConn(conn))
        return;
    PacketStore& s = Conns[conn].Store;
    // A block for a tick that has already run is counted but not put in the ring, so Count keeps
    // matching tick numbers.
    if (s.Count >= ExecutedTick) {
        s.Ring[s.Write] = 0;
        s.Write = Next(s.Write);
        if (s.Write == s.Read) {
            StoreOverflow(conn, "BLANK");
            return;
        }
    }
    ++s.Count;
}

void StoreBlock(int conn, const uint8_t* bytes, int length)
{
    // The length is stored in a single byte, hence the limit of 255.
    if (!ValidConn(conn) || length < 0 || length > 255)
        return;
    if (length == 0) {
        StoreBlank(conn);
        return;
    }
    PacketStore& s = Conns[conn].Store;
    if (s.Count >= ExecutedTick) {
        s.Ring[s.Write] = uint8_t(length);
        s.Write = Next(s.Write);
        if (s.Write == s.Read) {
            StoreOverflow(conn, "SIZE");
            return;
        }
        for (int i = 0; i < length; ++i) {
            s.Ring[s.Write] = bytes[i];
            s.Write = Next(s.Write);
            if (s.Write == s.Read) {
                StoreOverflow(conn, "STORE");
                return;
            }
        }
    }
    ++s.Count;
}

void RunNextStoredBlock(int conn)
{
    if (!ValidConn(conn))
        return;
    PacketStore& s = Conns[conn].Store;
    if (s.Read == s.Write)
        return;
    const int length = s.Ring[s.Read];
    s.Read = Next(s.Read);
    // The block is copied out and Read moved past it before its packets run, so the handlers work
    // on bytes that later writes to the ring cannot change. A length byte is at most 255, so the
    // array fits any block.
    uint8_t block[255];
    for (int i = 0; i < length; ++i) {
        block[i] = s.Ring[s.Read];
        s.Read = Next(s.Read);
    }
    if (length > 0)
        RunStoredPackets(conn, length, block);
}

void RunStoredPackets(int conn, int total, const uint8_t* bytes)
{
    int pos = 0;
    // A block of 6 bytes, 3 a b c 1 d, gives a packet of 3 bytes at position 0 and one of 1 byte
    // at position 4, and ends at 6.
    while (pos < total) {
        const int length = bytes[pos];
        if (pos + 1 + length > total)
            break;  // a packet running past its block is dropped with the rest of the block
        HandleStatePacket(conn, bytes + pos + 1, length);
        pos += length + 1;
    }
}

bool AllConnsReady()
{
    for (int i = 0; i < ConnRecordCount && i < MAX_CONNS; ++i)
        if (!Conns[i].Leaving && Conns[i].Store.Count <= ExecutedTick)
            return false;
    return true;
}

void StepGameTick()
{
    // The rounding mode and other floating-point settings return to their defaults, since a
    // changed mode could make the same sums come out differently on another machine.
    std::fesetenv(FE_DFL_ENV);
    for (int i = 0; i < ConnRecordCount && i < MAX_CONNS; ++i)
        if (Conns[i].Store.Count > ExecutedTick)
            RunNextStoredBlock(i);
    ++ExecutedTick;
    if (!CurrentRace)
        return;
    RaceRecord& race = *CurrentRace;
    // The index advances only past a slot that stays. After a removal the same index is tested
    // again, so the loop relies on RemovePlayerSlot to lower PlayerCount or put another player
    // there.
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS;) {
        if (race.Slots[i].Join.Conn < ConnRecordCount) {
            ++i;
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "removed %s^8 (bad connection)", race.Slots[i].Join.Name);
        AddMessage(text, MSG_COLOUR_ERROR);
        // The car leaves the race (the physics list, the views) before its slot frees it.
        if (race.Slots[i].Car && RemoveSlotCar)
            RemoveSlotCar(i);
        RemovePlayerSlot(race, i);
    }
    if (race.ResultsDueTick)
        RaceListCatchUp(race);
}

void RaceListCatchUp(RaceRecord& race)
{
    // The due tick was set when a result came in, on every machine at the same executed tick;
    // waiting StoreLead ticks more lets blocks already on their way from other machines run.
    if (race.ResultsDueTick &&
        int64_t(ExecutedTick) - int64_t(race.ResultsDueTick) > int64_t(StoreLead))
        AnnounceResults(race);
}

uint32_t RunningTick()
{
    return ExecutedTick;
}

void OfflineTick()
{
    ++CurrentTick;
    // The bundle must close before the step, which needs its block. On the first call CurrentTick
    // becomes 1, block 0 is stored, and StepGameTick runs tick 0.
    if (Bundle.BundleSeq < CurrentTick)
        SendGameBundle(1);
    StepGameTick();
}

void UpdateNetTick(uint32_t gameTimeMs)
{
    // A signed difference: a wrap of the millisecond clock does not restart the count.
    const int32_t since = int32_t(gameTimeMs - SessionStartMs);
    // A start at 4294967290 and a clock that has wrapped to 20 differ by 26 ms, which is tick 2.
    CurrentTick = since > 0 ? uint32_t(since) / 10u : 0u;
}

void NetTick(int force)
{
    if (Bundle.BundleSeq < CurrentTick || force) {
        // Runs before the bundle closes, so anything it queues still goes out with this one.
        HostSyncCheckStep();
        SendGameBundle(1);
    }
}

void NetInstallRaceHooks()
{
    RacePackets.Queue = QueueGamePacket;
    RacePackets.QueueAndRecord = QueueAndRecordPacket;
    RacePackets.SendBundle = SendGameBundle;
    RacePackets.StoreWouldOverflow = StoreWouldOverflow;
    RacePackets.RunningTick = RunningTick;
}
