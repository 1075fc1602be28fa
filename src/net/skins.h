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

// The skin download queue as the options list it, read under the queue's lock: the car code
// ("HEL" for a helmet) and skin name of each queued download, the one in progress first.
struct SkinQueueView {
    char Code[4];
    char Name[16];
};
// Fills at most max entries; gives how many.
int SkinQueueList(SkinQueueView* out, int max);
// Drops every waiting download (all but the one in progress) of helmet skins (helmets 1) or of
// car skins (helmets 0), under the queue's lock.
void SkinQueueDropWaiting(int helmets);
