// An option tab opened over an owner screen in the test's data folder: the settings and menu
// table kept and put back, the configuration saves counted, frames run through the owner, and
// the tab's buttons found by their text and answered through the shared entry dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"
#include "platform/os/folders.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

class OptionTabFixture : public ::testing::Test {
protected:
    static inline int saves = 0;

    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogsReset();
        for (const char* folder : {"data", "data/misc", "data/language"})
            ASSERT_TRUE(MakeFolder(folder));
        savedMenu_ = MenuSettings;
        savedCfg_ = Cfg;
        saves = 0;
        MenuSettings.SaveConfig = [] { saves++; };
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
    }
    void TearDown() override
    {
        DialogsReset();
        if (owner_.child) {
            ScreenClose(owner_.child);
            Frame();
        }
        MenuSettings = savedMenu_;
        Cfg = savedCfg_;
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }

    // Attaches the new tab to the owner and runs one frame.
    Screen* Attach(Screen* tab)
    {
        ScreenSetChild(&owner_, tab);
        Frame();
        return tab;
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // The last button of this frame showing the text; -1 when none.
    static int Find(const char* text)
    {
        for (int i = ButtonCount - 1; i >= 0; i--)
            if (Buttons[i].text &&
                !std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), text))
                return i;
        return -1;
    }
    // Clicks button i, which opens the entry dialog, and answers it with the text as its OK
    // does (the dialog closes before its callback runs).
    void EnterAt(Screen* tab, int i, const char* text)
    {
        ASSERT_GE(i, 0);
        ClickTableButton(tab, i);
        ASSERT_TRUE(TheEntryDialog.open);
        EntryCallback callback = TheEntryDialog.callback;
        Screen* owner = TheEntryDialog.parent;
        const int value = TheEntryDialog.userValue;
        DialogsReset();
        callback(owner, text, value);
        Frame();
    }

    Screen owner_;
    MenuSettingsTable savedMenu_;
    ConfigSettings savedCfg_;
};
