// Builds the factory bank: instantiates the instrument, sets each of the 64 factory programs
// into its slot and saves the program list as a bank file.
//
//   tarn-make-factory-bank OUT.fxb            writes the bank
//   tarn-make-factory-bank --report OUT.fxb   also prints each program's peak and loudness
//                                             on the reference chord
//   tarn-make-factory-bank --calibrate [N]    prints the level scale that brings each
//                                             program (or program N) to the target loudness
//                                             within the peak ceiling, for the program table
#include "host/offline.h"
#include "tools/factory-bank/factory_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Each program of the bank file read back, on the reference chord.
bool report(const char* bankPath)
{
    OfflineRenderer renderer(FactoryBank::builderInstanceInfo());
    TARN& plug = renderer.plug();
    if (!plug.LoadBankFromFXB(bankPath))
    {
        std::fprintf(stderr, "cannot read %s back\n", bankPath);
        return false;
    }
    const std::vector<FactoryBank::Program>& table = FactoryBank::programs();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const FactoryBank::ChordLevels levels = FactoryBank::chordLevels(table[i], table[i].level);
        std::printf("%2zu %-28s peak %6.1f dBFS  loudness %6.1f dBFS\n", i,
                    plug.GetPresetName(static_cast<int>(i)), levels.peakDb, levels.loudnessDb);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--calibrate") == 0)
    {
        const std::vector<FactoryBank::Program>& table = FactoryBank::programs();
        const size_t only = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : table.size();
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (only < table.size() && i != only) continue;
            const FactoryBank::ChordLevels now = FactoryBank::chordLevels(table[i], table[i].level);
            std::printf("%2zu %-28s level %.3f  (now peak %.1f dBFS, loudness %.1f dBFS)\n", i,
                        table[i].name, FactoryBank::calibratedLevel(table[i]), now.peakDb,
                        now.loudnessDb);
            std::fflush(stdout);
        }
        return 0;
    }
    const bool withReport = argc == 3 && std::strcmp(argv[1], "--report") == 0;
    if (argc != 2 && !withReport)
    {
        std::fprintf(stderr, "usage: %s [--report] OUT.fxb | --calibrate [N]\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];

    TARN plug(FactoryBank::builderInstanceInfo());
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
    if (withReport && !report(path)) return 1;
    return 0;
}
