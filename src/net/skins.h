// Skin downloads.
#pragma once

// Set by the download worker under its lock when a file has arrived.
extern volatile int SkinDownloadReady;

// Creates the locks of the skin downloader; once at start-up.
void SkinDownloadLocksInit();
// Turns a finished download into a texture; on the main thread.
void SkinDownloadDone();

// Multiplayer skins as the race screen hands them over.
void SkinFinishAllDownloads();
int SkinDownloadWaiting();  // a downloaded skin waits to be handed over
void SkinFinishDownload();
