// Program update settings.
#pragma once

// Reads "update_cfg.txt" at start-up.
void ReadUpdateConfig();
