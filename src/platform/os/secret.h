// Per-user store for the few secrets the program keeps between runs (the passwords of its
// settings), so that they never stand in a settings file in the clear.
//
// Two back ends: the desktop's Secret Service (through libsecret) when one answers on the
// session bus, otherwise a file that only the user can read (mode 0600), rewritten through a
// temporary file. Runs without a desktop session (CI, servers, ssh) use the file; choosing
// never waits more than a fraction of a second.
#pragma once

#include <string>

enum SecretBackend {
    SECRET_BACKEND_NONE,     // not chosen yet: loads find nothing, saves fail
    SECRET_BACKEND_SERVICE,  // the Secret Service
    SECRET_BACKEND_FILE,     // the 0600 file
};

// Chooses the back end: the Secret Service when it answers on the session bus within
// timeoutMs, else the file at filePath. Returns the choice.
SecretBackend SecretStoreInit(const char* filePath, int timeoutMs = 500);
// Uses the file at filePath whatever the session offers (tests, and users who ask for it).
void SecretStoreUseFile(const char* filePath);
// Forgets the choice (tests).
void SecretStoreReset();
SecretBackend SecretStoreBackend();

// Whether a Secret Service owns its name on the session bus, asked with at most timeoutMs
// of waiting. False at once when the process has no session bus address.
bool SecretServiceAnswers(int timeoutMs);

// The secret stored under key (a short name such as "Game Pass"). False when none is stored
// or the store cannot be read. With the Secret Service, a secret still held in the file
// (from a run without it) is found too.
bool SecretLoad(const char* key, std::string* value);
// Stores value under key; an empty value removes the key. Values hold no control
// characters. False when the store could not be written (the old content then stays).
bool SecretSave(const char* key, const char* value);
