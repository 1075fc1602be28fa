// The text-command interpreter.
#pragma once

// Runs one typed or function-key line: a command when it starts with "/", else a chat line.
void RunCommand(const char* text);
// Runs the script data\script\<name>.zyn line by line through RunCommand.
void RunScript(const char* name);
