// The message of a physics file that could not be created or written, for the writers'
// callers to show: the data file's own message (DataFile::error) and the path.
#pragma once

#include <string>

struct DataFile;

// Puts the message into *error when asked for and returns false, so a writer can end with
// "return CloseDataFile(f) || DataFileFailure(f, path, error);".
bool DataFileFailure(const DataFile& f, const char* path, std::string* error);
