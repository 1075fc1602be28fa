// The car information and setup pages over a default car read from its definition file as
// the program reads it: the figures of the info page, pressures in both units, hidden pages
// falling back to the info page, the added-mass cap from the car's mass, a row's arrows
// changing the setup and telling the garage once, the buttons that hand a value to the
// garage, and the paint slots a car's models use.
#include "screens/carinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/defaultcar.h"
#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "render/carpieces.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/language.h"
#include "zyndata/vob_bodies.h"

namespace {

ObjectModel ciBodies[VEHICLE_OBJECT_COUNT];

// A button's text as the interface draws it.
std::string CiShown(const Button& b)
{
    const char* text = reinterpret_cast<const char*>(b.text);
    if (!text)
        return "";
    char out[256];
    switch (b.type) {
    case BT_FLOAT_LEFT:
        if (b.value3 == 2)
            std::snprintf(out, sizeof out, text, double(WordFloat(b.value)),
                          double(WordFloat(b.value2)));
        else
            std::snprintf(out, sizeof out, text, double(WordFloat(b.value)));
        return out;
    case BT_FLOAT_MILLI:
        std::snprintf(out, sizeof out, text, double(WordFloat(b.value) * 0.001f));
        return out;
    case BT_LABEL:
    case BT_PUSH:
    case BT_TAB: return text;
    default: return "";
    }
}

// The index of the first button whose shown text contains part, or -1.
int CiFind(const char* part, int type = -1)
{
    for (int i = 0; i < ButtonCount; i++)
        if ((type < 0 || Buttons[i].type == type) &&
            CiShown(Buttons[i]).find(part) != std::string::npos)
            return i;
    return -1;
}

// The index of the button of that type over the value, or -1.
int CiControl(const void* target, int type)
{
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == type && Buttons[i].value == PtrWord(target))
            return i;
    return -1;
}

struct CiCall {
    int count = 0;
    intptr_t value = -1;
};
CiCall ciValueCalls, ciPassengerCalls, ciFlagCalls, ciConfigurationCalls;

int CiValueChanged(Screen*, intptr_t value, intptr_t)
{
    ciValueCalls.count++;
    ciValueCalls.value = value;
    return 0;
}
int CiPassengerChanged(Screen*, intptr_t value, intptr_t)
{
    ciPassengerCalls.count++;
    ciPassengerCalls.value = value;
    return 0;
}
int CiConfigurationChanged(Screen*, intptr_t value, intptr_t)
{
    ciConfigurationCalls.count++;
    ciConfigurationCalls.value = value;
    return 0;
}
int CiFlagChanged(Screen*, intptr_t value, intptr_t)
{
    ciFlagCalls.count++;
    ciFlagCalls.value = value;
    return 0;
}

}  // namespace

class CarInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GraphicsWanted = 0;
        InstallCarGraphics();
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
            BuildVehicleObject(VehicleBodies[i], ciBodies[i]);
            SetVehicleObject(i, &ciBodies[i]);
        }
    }
    static void TearDownTestSuite()
    {
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
            SetVehicleObject(i, nullptr);
    }

    void SetUp() override
    {
        GraphicsWanted = 0;
        car_ = ReadDefaultCar(0);
        ASSERT_NE(car_, nullptr);
        ResetClickState();
        ScreenInit(&garage_, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&garage_);
        ciValueCalls = ciPassengerCalls = ciFlagCalls = ciConfigurationCalls = CiCall{};
        callbacks_.configurationChanged = CiConfigurationChanged;
        callbacks_.setupValueChanged = CiValueChanged;
        callbacks_.passengerChanged = CiPassengerChanged;
        callbacks_.setupFlagChanged = CiFlagChanged;
        CarInfoPage = 0;
        PressureUnit = 0;
        std::memset(&colours_, 0, sizeof colours_);
    }
    void TearDown() override
    {
        ButtonsReset();
        SetActiveScreen(nullptr);
        car_.reset();
        GraphicsWanted = 0;
    }

    void Frame(int page)
    {
        CarInfoPage = page;
        Frame();
    }
    void Frame()
    {
        ButtonsReset();
        CarInfoPages(&garage_, callbacks_, &colours_, car_.get(), 0.0f);
    }
    void Click(int index)
    {
        ASSERT_GE(index, 0);
        ClickTableButton(&garage_, index);
    }

    std::unique_ptr<Car> car_;
    Screen garage_;
    CarInfoCallbacks callbacks_;
    CarColourRecord colours_;
};

TEST_F(CarInfoTest, InfoPage_ShowsMassInKilogramsAndPoundsAndTheEngineLines)
{
    car_->Mass = 1150.0f;
    Frame(0);
    EXPECT_GE(CiFind("Total mass : 1150 kg (2535 lbs)", BT_LABEL), 0);
    EXPECT_GE(CiFind("Engine : ", BT_LABEL), 0);
    EXPECT_GE(CiFind("Power-weight : ", BT_LABEL), 0);
    // Without an AI estimate the strategy header shows only the capacity.
    EXPECT_GE(CiFind("Strategy (Fuel capacity : "), 0);
    EXPECT_LT(CiFind("Estimate :"), 0);

    ButtonsReset();
    CarInfoPages(&garage_, callbacks_, &colours_, car_.get(), 0.5f * car_->FuelCapacity);
    EXPECT_GE(CiFind("Estimate : 50.0% per lap"), 0);
}

TEST_F(CarInfoTest, TyresPage_ShowsPressuresInBarOrPsiAndTheUnitButtonsSwitch)
{
    for (AxleSetup& a : car_->Setup.axles)
        a.pressureLeft = a.pressureRight = 200;
    PressureUnit = 1;
    Frame(6);
    EXPECT_GE(CiFind("2.00 bar / 2.00 bar", BT_LABEL), 0);
    EXPECT_GE(CiFind("Pressure (L / R) 200 kPa / 200 kPa", BT_FLOAT_LEFT), 0);

    Click(CiFind("[psi]", BT_PUSH));
    EXPECT_EQ(PressureUnit, 0);
    EXPECT_EQ(Player.pressureDisplay, 0) << "the unit is the profile's";
    Frame();
    EXPECT_GE(CiFind("29.0 psi / 29.0 psi", BT_LABEL), 0);
    EXPECT_LT(CiFind(" bar / ", BT_LABEL), 0);

    // "symmetric" hands flag value 1 to the garage, which copies the sides.
    car_->Setup.flags &= uint8_t(~SETUP_SYMMETRIC);
    Frame();
    Click(CiFind("symmetric", BT_PUSH));
    EXPECT_EQ(ciFlagCalls.count, 1);
    EXPECT_EQ(ciFlagCalls.value, 1);
}

TEST_F(CarInfoTest, HiddenPages_OpenPageFallsBackToInfo)
{
    car_->CarFlags |= CARF_REAR_SEATS;
    car_->Aero[0].Flags |= AERO_PRESENT;
    Frame(8);
    EXPECT_EQ(CarInfoPage, 8);
    EXPECT_GE(CiFind("Passengers", BT_TAB), 0);
    EXPECT_GE(CiFind("rear left", BT_LABEL), 0);

    // Another car without seats: the passengers page and its tab go.
    car_->CarFlags &= ~(CARF_PASSENGER_SEAT | CARF_REAR_SEATS);
    Frame();
    EXPECT_EQ(CarInfoPage, 0);
    EXPECT_LT(CiFind("Passengers", BT_TAB), 0);
    EXPECT_GE(CiFind("Total mass", BT_LABEL), 0);

    // Neither wing: no downforce page.
    car_->Aero[0].Flags &= ~AERO_PRESENT;
    car_->Aero[1].Flags &= ~AERO_PRESENT;
    Frame(7);
    EXPECT_EQ(CarInfoPage, 0);
    EXPECT_LT(CiFind("Downforce", BT_TAB), 0);

    // An index from outside the nine pages opens the info page too.
    Frame(12);
    EXPECT_EQ(CarInfoPage, 0);
}

TEST_F(CarInfoTest, InfoPage_AddedMassIsCappedByTheReferenceMass)
{
    const struct {
        float mass;
        int cap;
    } cases[] = {{900.0f, 180}, {1500.0f, 200}, {420.0f, 80}};
    for (const auto& c : cases) {
        car_->EmptyMass = c.mass;
        Frame(0);
        const int plus = CiControl(&car_->Setup.addedMass, BT_BYTE_PLUS);
        ASSERT_GE(plus, 0);
        EXPECT_EQ(int(Buttons[plus].value3), c.cap) << c.mass;
        const int slider = CiControl(&car_->Setup.addedMass, BT_BYTE_SLIDER);
        ASSERT_GE(slider, 0);
        EXPECT_EQ(int(Buttons[slider].rangeHi), c.cap) << c.mass;
    }
}

TEST_F(CarInfoTest, Rows_ArrowsChangeTheSetupAndCallTheGarageOnce)
{
    CarSetup& s = car_->Setup;
    s.intakeRestriction = 10;
    Frame(0);
    Click(CiControl(&s.intakeRestriction, BT_BYTE_PLUS));
    EXPECT_EQ(s.intakeRestriction, 11);
    EXPECT_EQ(ciValueCalls.count, 1);
    Frame();
    Click(CiControl(&s.intakeRestriction, BT_BYTE_MINUS));
    EXPECT_EQ(s.intakeRestriction, 10);
    EXPECT_EQ(ciValueCalls.count, 2);

    // A float row steps by its step and stops at its range.
    s.brakeTorque = 1000.0f;
    Frame(2);
    const int plus = CiControl(&s.brakeTorque, BT_FLOAT_PLUS);
    ASSERT_GE(plus, 0);
    const float high = WordFloat(Buttons[plus].value3);
    Click(plus);
    EXPECT_FLOAT_EQ(s.brakeTorque, 1000.0f < high ? 1001.0f : high);
    EXPECT_EQ(ciValueCalls.count, 3);

    // A stiffness row shows N/m in N/mm.
    s.axles[1].spring = 45000.0f;
    Frame(3);
    EXPECT_GE(CiFind("Stiffness 45.0 N/mm", BT_FLOAT_MILLI), 0);
}

TEST_F(CarInfoTest, Buttons_HandTheirValueToTheGarage)
{
    car_->CarFlags |= CARF_REAR_SEATS;
    Frame(8);
    // "man" in the rear left seat: seat 1, occupant 1.
    int man = -1;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_PUSH && CiShown(Buttons[i]) == "man" && Buttons[i].value == 5)
            man = i;
    Click(man);
    EXPECT_EQ(ciPassengerCalls.count, 1);
    EXPECT_EQ(ciPassengerCalls.value, 5);

    // Two body configurations: the info page steps them through the garage.
    std::snprintf(car_->OptionNames[0], sizeof car_->OptionNames[0], "CLOSED");
    std::snprintf(car_->OptionNames[1], sizeof car_->OptionNames[1], "OPEN ROOF");
    car_->Setup.optionIndex = 1;
    Frame(0);
    const int name = CiFind("OPEN ROOF", BT_LABEL);
    ASSERT_GE(name, 0);
    Click(name + 1);
    EXPECT_EQ(ciConfigurationCalls.count, 1);
    EXPECT_EQ(ciConfigurationCalls.value, 1);
    car_->OptionNames[1][0] = 0;
    Frame(0);
    EXPECT_LT(CiFind("Configuration", BT_LABEL), 0) << "one configuration has no row";

    car_->AssistFlags = ASSIST_TC;
    Frame(2);
    EXPECT_GE(CiFind("Brakes / TC", BT_TAB), 0);
    EXPECT_GE(CiFind("TC Allowed Slip", BT_FLOAT_LEFT), 0);
    car_->AssistFlags = 0;
    Frame(2);
    EXPECT_LT(CiFind("Brakes / TC", BT_TAB), 0);
    EXPECT_GE(CiFind("Brakes", BT_TAB), 0);
}

TEST_F(CarInfoTest, ColourSlotScan_MarksTheSlotsNamedByTheModelsParts)
{
    CarDrawData* draw = FindCarDrawData(*car_);
    ASSERT_NE(draw, nullptr);
    ASSERT_NE(draw->body, nullptr);
    ObjectModel& body = const_cast<ObjectModel&>(*draw->body);

    // A part drawn at the nearest level of detail and one drawn only farther away.
    int near = -1, far = -1;
    for (const ModelTriangle& t : body.triangles) {
        if (t.lod == 0 && near < 0)
            near = t.part;
    }
    for (const ModelTriangle& t : body.triangles) {
        bool atNear = false;
        for (const ModelTriangle& u : body.triangles)
            atNear = atNear || (u.part == t.part && u.lod == 0);
        if (!atNear && far < 0)
            far = t.part;
    }
    ASSERT_GE(near, 0);
    const std::string keepNear = body.parts[size_t(near)].name;
    std::snprintf(body.parts[size_t(near)].name, sizeof body.parts[0].name, "m2body");
    std::string keepFar;
    if (far >= 0) {
        keepFar = body.parts[size_t(far)].name;
        std::snprintf(body.parts[size_t(far)].name, sizeof body.parts[0].name, "M3");
    }
    ASSERT_FALSE(draw->rim.parts.empty());
    const std::string keepRim = draw->rim.parts[0].name;
    std::snprintf(draw->rim.parts[0].name, sizeof draw->rim.parts[0].name, "M4");

    ColourSlotScan(car_.get());
    const uint8_t expected[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(ColourSlots[k], expected[k]) << k;

    std::snprintf(body.parts[size_t(near)].name, sizeof body.parts[0].name, "%s", keepNear.c_str());
    if (far >= 0)
        std::snprintf(body.parts[size_t(far)].name, sizeof body.parts[0].name, "%s",
                      keepFar.c_str());
    std::snprintf(draw->rim.parts[0].name, sizeof draw->rim.parts[0].name, "%s", keepRim.c_str());

    // The default models: the body paints through its materials, the rim's one part is
    // "M2spoke" (wheel colour 2).
    ColourSlotScan(car_.get());
    const uint8_t plain[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(ColourSlots[k], plain[k]) << k;
    ColourSlots[3] = 1;
    ColourSlotScan(nullptr);
    EXPECT_EQ(ColourSlots[3], 0);
}
