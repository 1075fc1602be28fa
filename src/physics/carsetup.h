// Setup application: ApplyCarSetup derives every physical parameter of the car step from the
// car definition and the setup in use (gears, drive layout, wheels and tyres, suspension
// geometry, aerodynamics, mass model, brakes, ranges, handicaps). Placement and repair are in
// physics/carplace.h.
//
// Out-of-range setup values are clamped in place: the stored setup becomes what the car
// accepts. Nothing here reports errors.
#pragma once

#include <cstdint>

struct Car;
struct WheelState;

// The car body's friction against surfaces and other bodies (contact FrictionScale). The
// definition does not carry one; 0.5 lets a car slide along a wall or another car without
// sticking to it, while a body scraping on the ground still loses speed.
inline constexpr float CAR_BODY_FRICTION = 0.5f;

// keepState (a setup from a peer that may only change aerodynamic or handicap values)
// leaves the contact items and the mass model as they are.
void ApplyCarSetup(Car& car, bool keepState);
void ApplyCarHandicaps(Car& car);
// The most voluntary added mass the car takes, kg: 10 x round(0.02 x its empty mass), 0..200.
int CarAddedMassCap(const Car& car);
// The body configurations the definition names: the option names up to the first empty one.
int CarConfigurationCount(const Car& car);
// Front brake torque per wheel = balance x torque x 2, rear = (1 - balance) x torque x 2.
void ApplyBrakeBalance(Car& car);
void PunctureAxle(Car& car, int axle);
// Sets up again every wheel that WheelIsWorn (percent) reports.
void ChangeWornTyres(Car& car, int percent);
// Each wheel copies its axle's spring, bump and rebound; a rigid wheel (suspension type 0)
// has no spring and gets zeros.
void CopyAxleSuspension(Car& car);
// Camber, steering axis and pivot x of a wheel of suspension type 0, 1, 2 or 5.
void WheelCamberGeometry(Car& car, WheelState& w);
void SetSteeringScales(Car& car);
void SetDashLightsAvailable(Car& car);

// Each axle's roll stiffness: 2 x anti-roll + spring.
void CarTrackWidths(const Car& car, float& rear, float& front);
// Splits the active elements' effective lift between the axles by their position.
void SplitAeroLift(const Car& car, float& rear, float& front);
bool CarTcStartsOff(const Car& car);
bool CarHasIndicators(const Car& car);
bool CarIsAtRest(const Car& car);
void CarTyreTypeRange(const Car& car, int& first, int& last);
// Tyre pressure range of an axle, kPa: half to one and a half times the definition default.
void SetupRangeHalf(const Car& car, int axle, int& lo, int& hi);
// Ride height range of an axle, m: the definition default +- min(distance to TravelTop, 0.08).
void SetupValueRange(const Car& car, int axle, float& lo, float& hi);
// Brake torque range, N m.
void CarGaugeRanges(const Car& car, float& lo, float& hi);
// The design load of the car, N: occupants and empty mass under gravity plus the lift at the
// speed its power reaches against its drag.
float CarMaxLoad(const Car& car);
void CarFeatureFlags(const Car& car, bool& passengerSeat, bool& rearSeats);
void CarGaugeScales(const Car& car, float& springLo, float& springHi, float& damperLo,
                    float& damperHi, float& antiRollMax);
int AbsDiff(int a, int b);
// The ratio of a setup ratio word: 0.5 .. 7.5.
float GearRatioFromWord(uint16_t word);
