// Every option of every command in one table. The parser, the option part of
// each help text, and the tests that hold the man page and the shell
// completions against the options all read it.
//
// To add an option: give CommandLine a field for it, and the table in
// command_line.cpp a row naming the commands that take it. To add a command:
// give it a bit below, add it to the rows of the options it shares, and list
// it in main.cpp's command table.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "conversion/conversion_options.h"

namespace qlxconv {

// One bit per command, so that a row says which commands take the option.
enum CommandBit : unsigned {
    kConvertCommand = 1u << 0,
    kBatchCommand = 1u << 1,
    kDumpCommand = 1u << 2,
    kCheckCommand = 1u << 3,
    kComposeCommand = 1u << 4,
    kViewCommand = 1u << 5,
    kExportCommand = 1u << 6,
};
constexpr unsigned kConversionCommands = kConvertCommand | kBatchCommand;
// The commands that read a source of any format.
constexpr unsigned kSourceCommands = kConversionCommands | kComposeCommand;
constexpr unsigned kEveryCommand = kConversionCommands | kDumpCommand | kCheckCommand |
                                   kComposeCommand | kViewCommand | kExportCommand;

constexpr int kMaxJobs = 64;  // batch -j: more workers than this only contend for the disk

// What the command line asked for: the fields every row of the table may set.
struct CommandLine {
    std::vector<std::string> operands;  // in the order given; "-" is an operand
    ConversionOptions conversion;
    std::string out_dir;          // batch --out
    std::string output;           // compose, view and export -o; empty: standard output
    int jobs = 0;                 // batch -j; 0: the number of processors
    bool keep_extension = false;  // batch: DIR/notes.md.wpc rather than DIR/notes.wpc
    bool text = false;            // dump --text
    bool force = false;           // convert --force
    bool open = false;            // view --open
    std::string to;               // export --to
    bool help = false;
};

enum class ValueKind {
    kNone,      // a flag
    kRequired,  // --name VALUE or --name=VALUE (and -xVALUE for a short name)
    kOptional,  // --name or --name=VALUE only
};

// Stores the option's value into the command line; false with a message when
// the value cannot work.
using ApplyOption = bool (*)(CommandLine& line, const std::string& value, std::string& error);

struct OptionSpec {
    const char* name;        // "--exceptions"
    const char* short_name;  // "-j", or nullptr
    ValueKind value;
    const char* value_name;  // "PATH" in the help, or nullptr for a flag
    unsigned commands;       // CommandBit values of the commands that take it
    ApplyOption apply;
    const char* help;  // help lines, '\n' between them, without the option's name
};

std::span<const OptionSpec> option_table();

// Parses args for one command. Options may come before, between or after
// the operands; "--" ends them. 0, or kExitUsage once the message is printed.
int parse_command_line(const char* command, unsigned command_bit, std::vector<std::string> args,
                       CommandLine& line);

// The "Options:" part of a command's help, from the table.
std::string options_help(unsigned command_bit);

}  // namespace qlxconv
