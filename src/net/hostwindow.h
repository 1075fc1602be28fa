// The status page of a dedicated host without graphics.
#pragma once

void InitHostWindow();
void PaintHostWindow();
// Repaints when the status changed; once per frame.
void UpdateHostWindow();
// A key or character for the page's command line.
void HostWindowKey(int key);
