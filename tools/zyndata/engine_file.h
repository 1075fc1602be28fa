// Writers of engine files ("ZYNENG") for the default data folder and for test fixtures.
//
// The default data folder holds one "data\engine\<code>_default.eng" per car of the car
// model table; the program reads only its sound part (the physics comes with the car
// definition), but the physics part is written with the car's real engine so both halves
// describe the same engine.
#pragma once

struct EngineRecord;

// The default engine of a car of the car model table (index 0..19; others give car 0):
// physics fields as a car definition would carry them, the sound parameter defaults and
// eight generated waves. The record is initialised here; free it with EngineRecordFree.
void DefaultEngine(int carIndex, EngineRecord& out);

// Writes the record as a version-251 engine file (inner version 14). A non-turbo engine's
// turbo and dump-valve waves are dropped, as the program's writer does.
bool WriteEngineFile(const char* path, EngineRecord& engine);

// DefaultEngine then WriteEngineFile.
bool WriteDefaultEngine(const char* path, int carIndex);
