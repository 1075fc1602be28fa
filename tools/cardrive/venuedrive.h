// cardrive's venue mode: loads a venue of the data folder with the staged loader, as the
// program does without graphics, and drives the demo car round it with the path driver.
#pragma once

// Prints the venue's figures (configurations, lap length, start positions, pit zones, load
// time), then drives from start position 0 for the given seconds, printing the car once a
// second and every finish and split crossing. The exit code: 0, or 1 when the venue does not
// load.
int DriveVenue(const char* name, int config, int reversed, int seconds);
