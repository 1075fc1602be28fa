// Trees and the sway sphere.
#pragma once

void BuildSwaySphere();
