// Settings that the physics reads, owned here. The shell's cfg.txt table reads and writes
// them in place (app/config.cpp), so the simulation needs nothing of the shell.
#pragma once

extern int NoRubber;   // 0..2; 2 lays no skid marks ("No Rubber ")
extern float DustLod;  // 0.2..1: share of the wheel smoke made ("Dust LOD ")
// 1: remote cars out of every local driver's reach and not drawn take the cheaper step
// ("MP Speedup Opt ").
extern int MpSpeedupOpt;
