// Render models as the projected-shadow code sees them: the shadowed draw of a model's
// shadow-marked sections and the table the caster code reads models through.
#pragma once

// Fills ShadowModels (render/shadows.h) from the render models. Called once at start-up with
// graphics; the table stays filled across device resets (it holds no device objects).
void InstallShadowModelServices();
