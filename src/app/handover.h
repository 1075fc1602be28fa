// The file hand-over: a program started with a replay, setup or layout file as its only
// argument (as when the user opens such a file from the desktop) copies the file into the
// data folder and, for a replay, hands it to a copy that is already running, through the
// single-instance socket (platform/os/instance.h) and the message of app/cmdline.h.
#pragma once

// Runs first at start-up. 1 when start-up should go on (no file named, or a replay that this
// copy opens itself); 0 when the program should end at once because its work is done (the
// file was handed over or copied, or the user declined); -1 when it should end because the
// hand-over failed (the message was shown).
int HandOverFile(int runningCopy, const char* argument);

// The "kill" start: asks the running copy to quit as its close box would. 1 when it agreed,
// 0 when no copy runs, -1 when it did not answer.
int CloseRunningCopy();

// The running copy's side: answers every waiting hand-over request (OnAppMessage gives the
// reply code). Polled once per frame.
void PollHandOver();
