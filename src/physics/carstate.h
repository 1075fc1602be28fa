// Small car operations for agreement between machines and for changing hands: the physics
// checksum of the consistency check, the mileage report, the driving aids from the player's help
// flags, the shift times, and the switch between simulating a car here and following another
// machine's.
#pragma once

#include <cstdint>

struct Car;

// Player help flags read by ApplySetupAids.
inline constexpr uint32_t PLAYER_AUTO_GEARS = 1u << 3;
inline constexpr uint32_t PLAYER_BRAKE_HELP = 1u << 6;
inline constexpr uint32_t PLAYER_AUTO_CLUTCH = 1u << 9;

// Continues three MSB-first CRC-32 values with the car's body, wheel and engine values
// (floats as their bit patterns); the race continues its own (race/carrace.h).
void CarPhysicsChecksum(const Car& car, uint32_t& crcBody, uint32_t& crcWheels,
                        uint32_t& crcEngine);
// Reports the distance and fuel a local human player used since the last report.
void SendCarMileage(Car& car);
// The distance field of the mileage packet: metres below 2048 as they are, 2048 to 65534
// as 65534 (more than the rebase's reports can hold), 65535 as it is.
uint16_t MileageDistanceField(int32_t metres);
// Sets the five aid words from the player's flags and the gearbox kind; returns whether the
// automatic gearbox is on.
bool ApplySetupAids(Car& car, uint32_t playerFlags);
// Clutch, up-shift and down-shift times by gearbox kind.
void SetShiftTimes(Car& car);
void MakeCarRemote(Car& car);
void MakeCarLocal(Car& car);
