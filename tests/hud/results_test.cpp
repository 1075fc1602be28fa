// The results table and the position list read back from the button table: ordering, places,
// gaps, laps down, disqualification and penalty tags, the shrinking of long tables, the
// position rows with their colours and gap column, and clicks on the rows.
#include "hud/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "net/connrecord.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/interface.h"
#include "ui/uisettings.h"

namespace {

struct ShownCell {
    std::string text;
    const UiColour* colour;
    float x1, y1, x2, y2;
};

// Every text of this frame's buttons, in the order they were added.
std::vector<ShownCell> ShownCells()
{
    std::vector<ShownCell> out;
    for (int i = 0; i < ButtonCount; ++i) {
        ButtonTextPlacement p;
        char buffer[64];
        if (LayoutButtonText(Buttons[i], 0, &p, buffer, sizeof buffer) && p.text)
            out.push_back({p.text, Buttons[i].colour, Buttons[i].x1, Buttons[i].y1, Buttons[i].x2,
                           Buttons[i].y2});
    }
    return out;
}

// The texts of one row (cells whose top is y), left to right as added.
std::vector<std::string> RowTexts(const std::vector<ShownCell>& cells, float y)
{
    std::vector<std::string> row;
    for (const ShownCell& c : cells)
        if (std::abs(c.y1 - y) < 1e-4f)
            row.push_back(c.text);
    return row;
}

ResultEntry MakeResult(const char* name, int laps, uint32_t total, uint32_t best, uint8_t flags)
{
    ResultEntry e;
    std::strncpy(e.NameAndPlate, name, 23);
    std::memcpy(e.CarCode, "VAA", 4);
    e.LapsDone = uint16_t(laps);
    e.TotalTime = total;
    e.BestLap = best;
    e.ResultFlags = flags;
    return e;
}

class ResultsHud : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        race = std::make_unique<RaceRecord>();
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
        MpModeOn = 0;
        InterfaceFlags = 0;
        HudRace = HudRaceState{};
        HudRaceHooks = HudRaceHookTable{};
        HudRightEdge = 1.0f;
        ConnRecordCount = 1;
        Conns[0] = ConnRecord{};
    }
    void TearDown() override
    {
        for (int i = 0; i < race->PlayerCount; ++i)
            if (race->Slots[i].Car) {
                CarRaceDetach(race->Slots[i].Car);
                delete race->Slots[i].Car;
                race->Slots[i].Car = nullptr;
            }
        CurrentRace = nullptr;
        SessionKind = SESSION_NONE;
        ConnRecordCount = 0;
        HudRaceHooks = HudRaceHookTable{};
    }
    void AddResult(const ResultEntry& e) { race->Results[race->ResultCount++] = e; }
    // A player with a car in the position order.
    Car* AddRunner(const char* name)
    {
        const int i = race->PlayerCount++;
        std::strncpy(race->Slots[i].Join.Name, name, 23);
        race->Slots[i].Car = new Car();
        race->PositionOrder[race->PositionCount++] = uint8_t(i);
        return race->Slots[i].Car;
    }
    std::unique_ptr<RaceRecord> race;
};

TEST_F(ResultsHud, ResultsTable_RowsShowPlacesGapsLapsDownAndPenalties)
{
    AddResult(MakeResult("Ann", 5, 30000, 5900, RESULT_CONFIRMED));
    AddResult(MakeResult("Bob", 5, 30000, 5800, RESULT_CONFIRMED | RESULT_PLUS_30));
    AddResult(MakeResult("Cid", 4, 31000, 6000, RESULT_CONFIRMED | RESULT_PLUS_45));
    AddResult(MakeResult("Dan", 3, 32000, 6100, 0));
    AddResult(MakeResult("Eve", 5, 33000, 6200, RESULT_DQ_STOP_GO));
    AddResult(MakeResult("Fay", 5, 30512, 6300, RESULT_CONFIRMED | RESULT_DQ_PIT_STOP));
    race->Results[1].PitStops = 2;
    ResultsTable(nullptr, -0.5f);
    const auto cells = ShownCells();
    const float h = 0.04f;

    EXPECT_EQ(RowTexts(cells, -0.5f + h),
              (std::vector<std::string>{"DRIVER", "CAR", "BEST LAP", "5 LAPS", "PIT", "PTY"}));
    struct Case {
        std::vector<std::string> row;
    } cases[] = {
        {{"1", "Ann", "VAA", "0:59.00", "5:00.00", "0"}},
        // A tie with the leader shows a zero gap; the fastest lap is Bob's.
        {{"2", "Bob", "VAA", "0:58.00", "+0:00.00", "2", "[30]"}},
        {{"3", "Cid", "VAA", "1:00.00", "+1 lap", "0", "[45]"}},
        // Not yet final: "?".
        {{"?", "Dan", "VAA", "1:01.00", "+2 laps", "0"}},
        {{"\x95", "Eve", "VAA", "1:02.00", "DISQUALIFIED", "0", "[SG]"}},
        {{"\x95", "Fay", "VAA", "1:03.00", "DISQUALIFIED", "0", "[PIT]"}},
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(RowTexts(cells, -0.5f + h * float(i + 2)), cases[i].row) << "row " << i;

    // The leader's total and the fastest lap stand out.
    for (const ShownCell& c : cells) {
        if (c.text == "5:00.00" || c.text == "0:58.00") {
            EXPECT_EQ(c.colour, &UiTitleGrey) << c.text;
        }
        if (c.text == "0:59.00" || c.text == "+1 lap") {
            EXPECT_EQ(c.colour, &UiTextUnselected) << c.text;
        }
    }
}

TEST_F(ResultsHud, ResultsTable_ViewedPlayerAbsoluteTimesAndQualifying)
{
    Car* viewed = AddRunner("bob");
    AddResult(MakeResult("Ann", 1, 6000, 5900, RESULT_CONFIRMED));
    AddResult(MakeResult("Bob", 1, 6120, 5800, 0));
    InterfaceFlags = 0x2000;
    ResultsTable(viewed, 0.0f);
    auto cells = ShownCells();
    // One lap: the header says TOTAL; absolute totals with the option bit.
    EXPECT_EQ(RowTexts(cells, 0.04f)[3], "TOTAL");
    EXPECT_EQ(RowTexts(cells, 0.12f)[4], "1:01.20");
    for (const ShownCell& c : cells)
        if (c.text == "Bob") {
            EXPECT_EQ(c.colour, &UiTitleGrey);
        } else if (c.text == "Ann") {
            EXPECT_EQ(c.colour, &UiTextUnselected);
        }

    // Qualifying: no total column, every place numbered, the table moved right by 0.2.
    ButtonsReset();
    SessionKind = SESSION_QUALIFY;
    ResultsTable(viewed, 0.0f);
    cells = ShownCells();
    EXPECT_EQ(RowTexts(cells, 0.12f),
              (std::vector<std::string>{"2", "Bob", "VAA", "0:58.00", "0"}));
    for (const ShownCell& c : cells)
        if (c.text == "PTY") {
            EXPECT_NEAR(c.x2, 1.2f, 1e-5f);
        }
}

TEST_F(ResultsHud, ResultsTable_ThirtyEntriesShrinkEveryRow)
{
    for (int i = 0; i < 30; ++i)
        AddResult(MakeResult("Driver", 10, 60000 + uint32_t(i), 5000, RESULT_CONFIRMED));
    ResultsTable(nullptr, -1.0f);
    const float h = 0.04f * 24.0f / 30.0f;
    for (int i = 0; i < ButtonCount; ++i)
        EXPECT_NEAR(Buttons[i].y2 - Buttons[i].y1, h, 1e-5f);
    const auto cells = ShownCells();
    EXPECT_EQ(RowTexts(cells, -1.0f + h * 31.0f)[0], "30");
    EXPECT_EQ(RowTexts(cells, -1.0f + h * 31.0f)[1], "Driver");
}

TEST_F(ResultsHud, PositionList_RowsColoursAndGapColumn)
{
    Car* first = AddRunner("First");
    Car* viewed = AddRunner("Viewed");
    Car* third = AddRunner("Third");
    Car* last = AddRunner("Far");
    race->StepCount = 5000;
    // All passed the lap line of lap 2 and the first split; First 1.5 s ahead of the viewed
    // car, Third 0.75 s behind; Far passed the same point 20 s ago.
    auto pass = [](Car* car, int laps, int32_t at) {
        CarRaceState& r = RaceOf(car);
        r.LapsDone = uint16_t(laps);
        r.NextLine = 3;
        r.RaceStartStep = 0;
        r.SinceStart = at;
    };
    pass(first, 2, 4700);
    pass(viewed, 2, 4850);
    pass(third, 2, 4925);
    pass(last, 1, 2000);
    Conns[0].InRaceVote = 1;
    PositionList(nullptr, viewed, 0, 1.0f);
    EXPECT_NEAR(HudRightEdge, 0.775f, 1e-6f);
    const auto cells = ShownCells();
    auto at = [&](float y) { return RowTexts(cells, y); };
    // From the bottom up: Far, Third, Viewed, First.
    EXPECT_EQ(at(0.96f), (std::vector<std::string>{"Far", "V"}));
    EXPECT_EQ(at(0.92f), (std::vector<std::string>{"Third", "0:00.75"}));
    EXPECT_EQ(at(0.88f), (std::vector<std::string>{"Viewed", "V"}));
    EXPECT_EQ(at(0.84f), (std::vector<std::string>{"First", "0:01.50"}));
    for (const ShownCell& c : cells) {
        // Light blue behind the viewed car, light yellow ahead of it.
        if (c.text == "0:00.75") {
            EXPECT_EQ(c.colour->b, 255);
        }
        if (c.text == "0:01.50") {
            EXPECT_EQ(c.colour->r, 255);
        }
        if (c.text == "Viewed") {
            EXPECT_EQ(c.colour->g, 255);
        }
        if (c.text == "First") {
            EXPECT_EQ(c.colour->g, 200);
        }
    }

    // Without a tag the viewed row shows the arrow; gauges raise the list.
    ButtonsReset();
    Conns[0].InRaceVote = 0;
    ScreenRatio = 4.0f / 3.0f;
    PositionList(nullptr, viewed, 2, 0.92f);
    const auto raised = ShownCells();
    const float bottom = 1.0f - ScreenRatio * 0.15f;
    EXPECT_EQ(RowTexts(raised, bottom - 0.12f), (std::vector<std::string>{"Viewed", "\x9B"}));
    ScreenRatio = 1.0f;
}

Car* hudViewedBySelect = nullptr;
void HudSelectRecorder(Car* car)
{
    hudViewedBySelect = car;
}

TEST_F(ResultsHud, PositionList_ClickFollowsACarAndAnEmptySlotChangesNothing)
{
    Screen owner;
    owner.open = 1;
    owner.onMouse = nullptr;
    AddRunner("Ann");
    Car* bob = AddRunner("Bob");
    HudRaceHooks.setViewedCar = HudSelectRecorder;
    hudViewedBySelect = nullptr;
    PositionList(&owner, nullptr, 0, 1.0f);
    int bobRow = -1;
    for (int i = 0; i < ButtonCount; ++i) {
        ButtonTextPlacement p;
        char b[64];
        if (LayoutButtonText(Buttons[i], 0, &p, b, sizeof b) && std::string(p.text) == "Bob")
            bobRow = i;
    }
    ASSERT_GE(bobRow, 0);
    ClickTableButton(&owner, bobRow);
    EXPECT_EQ(hudViewedBySelect, bob);

    // A slot without a car, and one beyond the player count.
    hudViewedBySelect = nullptr;
    delete race->Slots[0].Car;
    race->Slots[0].Car = nullptr;
    EXPECT_EQ(SelectPositionCar(&owner, 1, 0), 0);
    EXPECT_EQ(SelectPositionCar(&owner, 1, 5), 0);
    EXPECT_EQ(hudViewedBySelect, nullptr);

    // While the race screen holds the mouse the rows have no owner.
    HudRace.mouseCaptured = 1;
    PositionList(&owner, nullptr, 0, 1.0f);
    for (int i = 0; i < ButtonCount; ++i)
        EXPECT_EQ(Buttons[i].owner, nullptr);
}

}  // namespace
