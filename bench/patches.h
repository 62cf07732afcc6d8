#pragma once

#include <vector>

// The patches the benchmarks render, shared by the core and the module benchmarks.
enum class Patch
{
    Default,   // every parameter at its default
    EveryPath, // Serial VCF, both pre-filters, both fixed filters, equalisers, phaser
};

struct PlainValue
{
    int index;
    double value; // plain parameter value
};

// The changes from the defaults that switch every path of the engine on.
const std::vector<PlainValue>& everyPathPatch();

constexpr double kBenchRate = 48000.0;
constexpr int kBenchBlock = 512;
