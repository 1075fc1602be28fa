// The per-frame button table of the interface.
#pragma once

// Use of the bottom corners of the screen by the standard buttons this frame; ButtonsReset
// clears it.
extern int BottomCornerUse;

// Empties the frame's button table and resets the drag state; once per frame before the
// screen update.
void ButtonsReset();
// Ends a value drag on the interface, writing the dragged value back. 1 when a drag was
// active (the key that ended it is then dropped), else 0.
int CancelValueDrag();
