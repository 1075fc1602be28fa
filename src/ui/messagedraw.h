// Drawing the message list in the interface pass: the lines' dark backgrounds and their texts,
// top left, below whatever a screen put at the top (MessageListTop).
#pragma once

// Top of the first line in interface units; -1 (the screen top) at the start of each frame,
// moved down by screens that draw their own content there.
extern float MessageListTop;
// Queues the texts of the shown lines into the current text list.
void QueueMessageTexts();
// Draws the black rectangles behind the shown lines through the 2D batch.
void DrawMessageBackgrounds();
