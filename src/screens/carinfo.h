// The car information and setup pages in the lower half of the garage: a row of tabs and the
// open page, drawn every frame from the garage's car and its current setup and colours. Every
// control writes straight into the record the car uses and then calls one of the garage's edit
// callbacks, which refuse the edit on a built-in setup or colour scheme and otherwise mark it
// changed and apply it to the car.
#pragma once

#include <cstdint>

#include "core/profile.h"

struct Car;
struct CarColourRecord;
struct Screen;

// The garage's edit callbacks; each is called as (garage, value, 0) after the control changed
// the record (value as the pages' controls give it).
using CarInfoCallback = int (*)(Screen* owner, intptr_t value, intptr_t unused);
struct CarInfoCallbacks {
    CarInfoCallback passengerChanged = nullptr;      // value: seat << 2 | occupant
    CarInfoCallback setupFlagChanged = nullptr;      // 0/1 asymmetric/symmetric, 2/3 TC, 4/5 ABS
    CarInfoCallback setupValueChanged = nullptr;     // any slider of the setup
    CarInfoCallback bodyColourChanged = nullptr;     // a body colour spinner
    CarInfoCallback wheelColourChanged = nullptr;    // a wheel colour spinner
    CarInfoCallback tyreChanged = nullptr;           // 0/1 rear type, 2/3 front, 4/5 maker
    CarInfoCallback diffChanged = nullptr;           // 0/1 rear, 2/3 front, 4/5 centre
    CarInfoCallback configurationChanged = nullptr;  // 0 previous, 1 next body configuration
    CarInfoCallback pitSettingsChanged = nullptr;    // a strategy row
    CarInfoCallback skinFileButton = nullptr;        // 0 change the skin, 1 new colours
};

// The open page: 0 "Info", 1 "Colours", 2 "Brakes", 3 "Suspension", 4 "Steering",
// 5 "Final Drive", 6 "Tyres", 7 "Downforce", 8 "Passengers".
extern int CarInfoPage;
void CarInfoPageSet(int page);

// Draws the tab row and the open page for the car (null: nothing). colours is the garage's
// current colour record; aiFuelPerLap the AI's fuel estimate for this car on the loaded track
// in litres per lap (0 when there is none).
void CarInfoPages(Screen* garage, const CarInfoCallbacks& callbacks, CarColourRecord* colours,
                  Car* car, float aiFuelPerLap);

// Which paint colours the car's models use: bytes 0..3 for the body model, 4..7 for the
// wheel models; byte k is 1 when a part is named "M" or "m" followed by the digit k + 1.
extern uint8_t ColourSlots[8];
void ColourSlotScan(Car* car);

// The pressure unit of the tyre page and the car displays (0 psi, 1 bar): the driver
// profile's pressure display, so the choice is saved with the profile. The test speed of the
// downforce page in m/s.
inline uint8_t& PressureUnit = Player.pressureDisplay;
extern float TestSpeed;
