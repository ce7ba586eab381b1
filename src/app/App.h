// Runs the whole program for a command line: parses it, sets up the engine and its services, loads the scene
// "zorvikon" and runs it. Returns the process exit code.
#pragma once

#include <string>
#include <vector>

int RunApp(const std::vector<std::string>& args);
