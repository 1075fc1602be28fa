// The layout editor.
#pragma once

// 1 while the layout editor screen is open.
int EditorIsOpen();
