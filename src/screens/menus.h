// Screens the entry screen opens that belong to other parts of the program: training, the
// multiplayer screens and the replay list.
#pragma once

struct Screen;

// The training screen as the parent's child.
void TrainingScreenOpen(Screen* parent);
// The multiplayer entry screen as the parent's child (hosting or joining by the start mode).
void MultiScreenNew(Screen* parent);
// The replay list as the parent's child; a chosen replay is passed to chosen with its kind
// (1 single-player, 2 multiplayer).
using ReplayChosenCallback = void (*)(Screen* owner, const char* name, int kind);
void OpenReplayScreen(Screen* parent, ReplayChosenCallback chosen);
