// An owner screen for the option tests: the settings at their defaults, the click state of an
// 800 x 600 window, no dialog, and an owner whose frame runs its child (the shell or a tab).
#pragma once

#include <gtest/gtest.h>

#include "app/config.h"
#include "core/messages.h"
#include "screens/options.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

class OptionShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigDefaults();
        ResetClickState();
        NoDrawFrame = 0;
        DialogOpen = TextEntryOpen = 0;
        DialogsReset();
        ClearMessages();
        ScreenInit(&owner_, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner_);
    }
    // Closes what is still open, so that the next test starts without a tab.
    void TearDown() override
    {
        DialogsReset();
        for (int i = 0; i < 4 && owner_.child; i++) {
            if (owner_.child->child)
                ScreenClose(owner_.child->child);
            ScreenClose(owner_.child);
            Frame();
        }
        OptionsHooks = OptionsHookTable{};
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    Screen owner_;
};
