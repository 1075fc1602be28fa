// The flood limit of typed lines and commands.
#pragma once

// 1 when the line may be sent now.
int ChatLineAllowed(const char* text);
