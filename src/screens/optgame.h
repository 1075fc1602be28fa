// The Game tab's services; GameOptionsNew is in screens/optiontabs.h.
#pragma once

// The height factor of the language (or font) list's rows: all of them fit between y -0.95
// and 0.95, 38 rows at full height.
float LanguageListScale(int count);
// The font weight one step (100) up or down, kept to 100..900.
int StepFontWeight(int weight, int direction);
// Character set 0..3 (Japanese, Traditional and Simplified Chinese, Korean): when the system
// has fonts of the set, the character cache is emptied and the set's font made again from the
// chosen face and weight.
void RecreateAsianFont(int set);
