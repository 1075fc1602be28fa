// Shared textures and the background picture of the menus.
#pragma once

// Creates the plain textures and loads the fixed ones every screen shares; 0 on failure.
int LoadSharedTextures();
// Selects the background picture by name, null releases it; returns the loader's result.
int PictureSelect(const char* name);
// Name of the selected background picture, "" when none.
const char* CurrentPictureName();
