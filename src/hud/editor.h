// The layout editor.
#pragma once

// 1 while the layout editor screen is open.
int EditorIsOpen();
void EditorUpdate();
void EditorTick();
extern int EditorOwnView;  // the editor's own view is active
