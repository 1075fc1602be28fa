// The cockpit's dashboard texture, redrawn every frame the view shows it, in the design of the
// car's dash kind.
#pragma once

struct Car;
struct Material;

// Renders the dashboard of the car into its texture; returns the texture's material when the
// design is also shown as an inset over the view (the screen designs), else null.
Material* DrawDashboard(const Car& car, float frameRate);
