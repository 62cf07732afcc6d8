#pragma once

// The command line of `tarn`.

#include <cstdio>
#include <string>

namespace standalone
{

struct Options
{
    bool gui = true;
    bool autoConnect = true;
    bool verbose = false;
    bool listPrograms = false;
    std::string serverName; // empty: JACK's default server (JACK_DEFAULT_SERVER honoured)
    std::string statePath;  // empty: tarn-standalone.state in the settings folder
    std::string bankPath;   // a bank to start from
    int program = -1;       // a program to start with, -1: the one the state names
};

enum class ParseResult
{
    kRun,
    kHelp,
    kVersion,
    kMistake, // `error` says which
};

ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error);
void PrintUsage(std::FILE* to);

} // namespace standalone
