// The layout editor.
#pragma once

// 1 while the layout editor screen is open.
int EditorIsOpen();
void EditorUpdate();
void EditorTick();
// The editor's marks over the race view, drawn just before the HUD pass while it is open.
void EditorDrawOverRace();
extern int EditorOwnView;  // the editor's own view is active

struct FxVector;
struct Screen;
// Opens the layout editor as the parent's child with its camera at the 16.16 point and the
// heading (65536 per turn); 0 when no editor could be opened.
int EditorOpenAt(Screen* parent, const FxVector& camera, int heading);
