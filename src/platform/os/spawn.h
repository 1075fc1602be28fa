// Starting another program without a shell: the program and its arguments are a list of words,
// so nothing in them is ever read as shell syntax (no globbing, no redirection, no ";").
#pragma once

#include <string>
#include <vector>

// Splits a command line into words at blanks and tabs (runs of them count as one); no quoting.
std::vector<std::string> SplitArguments(const char* line);

// Starts argv[0], found through PATH when it holds no '/', with the whole list as its
// arguments. wait: returns only when the program has ended. False with a message when the list
// is empty or the program could not be started.
bool SpawnProgram(const std::vector<std::string>& argv, bool wait, std::string* error = nullptr);
