// A straight road with a 60 km/h pit zone 40 m long round the origin and a pit box at the
// origin, and a race of ten laps whose player 7 drives the car; the packets the rules queue are
// captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/packetcapture.h"
#include "physics/car.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "track/modelobject.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/worldscope.h"

using Packet = std::vector<uint8_t>;

class PitScene : public ::testing::Test {
protected:
    WorldScope scope;
    PacketCapture capture;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car car;
    PlayerSlot* player = nullptr;
    ModelObject* box = nullptr;

    void SetUp() override
    {
        LayStraightPath(scope.path, 20, 10.0f);
        auto* zone = static_cast<ZoneEntity*>(NewZoneEntity(0, 0, 0));
        zone->PitSpeed = 59;
        zone->HalfLength = 5.0f;  // across the road (x)
        zone->HalfWidth = 20.0f;  // along it (y)
        scope.Add(zone);
        ReadStartObjects();
        box = ModelObjectNew(0, 0, 0);
        scope.Add(box);
        scope.world->PitObjects[0] = box;
        scope.world->PitObjectCount = 1;
        CurrentRace = race.get();
        race->PlayerCount = 1;
        race->LapsCode = 10;
        player = &race->Slots[0];
        player->Car = &car;
        player->Join.PlayerId = 7;
        ClearPitStates();
        car.StopCheckCount = 100;
    }
    void TearDown() override
    {
        if (player)
            player->Car = nullptr;
        CurrentRace = nullptr;
        ClearPitStates();
    }

    static std::vector<Packet>& Queued() { return PacketCapture::Queued(); }
    // The packets of one kind queued so far.
    static std::vector<Packet> Of(int type)
    {
        std::vector<Packet> out;
        for (const Packet& p : Queued())
            if (!p.empty() && p[0] == type)
                out.push_back(p);
        return out;
    }
};
