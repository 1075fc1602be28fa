// The host's ban list.
#pragma once

void BansLoad();
