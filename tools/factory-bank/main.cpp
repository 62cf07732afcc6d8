// Builds the factory bank: instantiates the instrument, sets each of the 64 factory programs
// into its slot and saves the program list as a bank file.
//
//   tarn-make-factory-bank OUT.fxb            writes the bank
//   tarn-make-factory-bank --report OUT.fxb   also prints each program's level on a chord
//   tarn-make-factory-bank --calibrate        prints the level scale that brings each
//                                             tweak-mode program to the target peak, for the
//                                             program table
#include "instrument/offline.h"
#include "tools/factory-bank/factory_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// A folder that holds no bundle: the instance starts with an empty program list and no bank
// from an earlier build can leak into the new one.
constexpr const char* kNoBundleFolder = "/nonexistent-tarn-bundle-folder/";

void report(const char* bankPath)
{
    iplug::InstanceInfo info;
    info.pluginFolder = kNoBundleFolder;
    OfflineRenderer renderer(info);
    TARN& plug = renderer.plug();
    if (!plug.LoadBankFromFXB(bankPath))
    {
        std::fprintf(stderr, "cannot read %s back\n", bankPath);
        return;
    }
    renderer.start(48000.0, 512);
    const int notes[] = {48, 52, 55, 60};
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        plug.RestorePreset(i);
        std::vector<iplug::IMidiMsg> midi;
        for (int note : notes)
            midi.emplace_back(0, 0x90, static_cast<uint8_t>(note), 100);
        for (int note : notes)
            midi.emplace_back(72000, 0x80, static_cast<uint8_t>(note), 0);
        std::vector<double> left, right;
        renderer.render(96000, 512, midi, left, right);
        double peak = 0.0, sum = 0.0;
        for (size_t k = 0; k < left.size(); ++k)
        {
            peak = std::max({peak, std::fabs(left[k]), std::fabs(right[k])});
            sum += left[k] * left[k] + right[k] * right[k];
        }
        const double rms = std::sqrt(sum / (2.0 * static_cast<double>(left.size())));
        std::printf("%2d %-28s peak %6.1f dB  rms %6.1f dB\n", i, plug.GetPresetName(i),
                    20.0 * std::log10(peak + 1e-12), 20.0 * std::log10(rms + 1e-12));
        std::vector<iplug::IMidiMsg> off = {iplug::IMidiMsg(0, 0xB0, 123, 0)};
        renderer.render(48000, 512, off, left, right); // let the release end
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--calibrate") == 0)
    {
        const std::vector<FactoryBank::Program>& table = FactoryBank::programs();
        for (size_t i = 0; i < table.size(); ++i)
        {
            const double peak = FactoryBank::chordPeak(table[i], table[i].level);
            if (table[i].buttons == 0)
                std::printf("%2zu %-28s level %.3f  (now %.1f dB)\n", i, table[i].name,
                            FactoryBank::calibratedLevel(table[i]), 20.0 * std::log10(peak));
            else
                std::printf("%2zu %-28s voicing     (now %.1f dB)\n", i, table[i].name,
                            20.0 * std::log10(peak));
        }
        return 0;
    }
    const bool withReport = argc == 3 && std::strcmp(argv[1], "--report") == 0;
    if (argc != 2 && !withReport)
    {
        std::fprintf(stderr, "usage: %s [--report] OUT.fxb | --calibrate\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];

    iplug::InstanceInfo info;
    info.pluginFolder = kNoBundleFolder;
    TARN plug(info);
    if (!FactoryBank::buildBank(plug))
    {
        std::fprintf(stderr, "the factory program table is malformed\n");
        return 1;
    }
    if (!plug.SaveBankAsFXB(path))
    {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    if (withReport) report(path);
    return 0;
}
