// Error boxes for fatal start-up failures.
#pragma once

// Shows the text as an error message to the user and returns once it is acknowledged.
// Without a window system (headless runs, tests) the text goes to standard error.
void ShowErrorBox(const char* text);
