// The interface settings file "interface_cfg.txt".
#pragma once

void InterfaceCfgRead();
void InterfaceCfgWrite();
