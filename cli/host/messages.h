// Everything qlxconv tells its user goes out here: one line at a time on
// standard error, "qlxconv: " before it, with control bytes shown as \xNN so
// that a file's name cannot steer the terminal.
#pragma once

#include <string>

namespace qlxconv {

// Errors and refusals: said whatever -q asks.
void say(const std::string& line);
// "qlxconv COMMAND: line", for the few messages that name their command.
void say_as(const std::string& command, const std::string& line);
// How much a command says besides its failures: -q nothing, -v its details
// too. Set once by the frame from the command line, so that no message of
// any command has to be handed the options to know whether it is wanted.
enum class Telling { kQuiet, kNormal, kVerbose };
void set_telling(Telling t);
// Warnings and notes of a run that succeeds: said unless -q.
void note(const std::string& line);
// What only -v asks for.
void detail(const std::string& line);

// Says the line and returns the status, for a refusal in one statement.
int refuse(int status, const std::string& line);
// "qlxconv COMMAND: message" and where the command's usage is; kExitUsage.
int usage_error(const std::string& command, const std::string& message);

// How a path the user gave is named in messages: "-" is standard input, or
// standard output where the path is an output.
std::string shown_input(const std::string& path);
std::string shown_output(const std::string& path);

}  // namespace qlxconv
