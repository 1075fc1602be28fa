// The driver model.
#pragma once

// Loads and builds the driver model once; 1 on success.
int HumanModelLoad();
void HumanModelFree();
