// The font's services to the renderer, which sits below the interface toolkit: the font
// textures made again after a device reset, the glyphs the number-plate pages are drawn with,
// and the coded text of the labels over cars.
#pragma once

// Fills the renderer's SharedFont table. Called at start-up once the device exists.
void InstallFontRenderServices();
