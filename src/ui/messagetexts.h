// Message-list lines built from the language's numbered messages.
#pragma once

// "Could not load file : " (numbered message 53) and the file name in code page L, in the
// error colour.
void LoadFailMessage(const char* name);
// The same with "Could not save file" (numbered message 54).
void SaveFailMessage(const char* name);
