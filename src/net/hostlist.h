// The list of hosted games.
#pragma once

void HostListClear();
