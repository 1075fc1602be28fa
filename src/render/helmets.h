// Helmet objects of the drivers.
#pragma once

void HelmetsLoad();
void HelmetsFree();
