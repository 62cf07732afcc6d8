/*
 * Checks that bankOfParam agrees with the bank letter each parameter's title carries, and that a
 * bank's level, pan or wave-mix parameter changes only that bank's OscBank field. bankInTitle
 * parses a title into a bank index. The first test walks every parameter of one renderer's
 * instrument and counts each bank's share. The second builds a fresh renderer for every parameter
 * and target bank.
 */
#include "instrument/params.h"

#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The bank a parameter's title names ("Bank B Level", "Vibrato C Rate", and bank C's own
// short form "C Pan"), -1 for none.
int bankInTitle(const std::string& title)
{
    // The empty prefix comes last and catches bank C's short form: for "C Pan", title[1] is a
    // blank, so the letter is title[0], giving 2.
    for (const char* prefix : {"Bank ", "Vibrato ", ""})
    {
        const std::string p(prefix);
        // The letter must be followed by a blank: in "Bank B Level" the prefix has size 5,
        // title[6] is ' ', and title[5] is 'B', giving 1.
        if (title.compare(0, p.size(), p) == 0 && title.size() > p.size() + 1 &&
            title[p.size() + 1] == ' ')
        {
            const char letter = title[p.size()];
            if (letter >= 'A' && letter <= 'C') return letter - 'A';
        }
    }
    return -1;
}

TEST(BankOfParam, AgreesWithTheBankEveryTitleNames)
{
    OfflineRenderer renderer(testInstanceInfo());
    const TARN& plug = renderer.plug();
    int perBank[3] = {0, 0, 0};
    for (int i = 0; i < kNumParams; ++i)
    {
        const std::string title = plug.GetParam(i)->GetName();
        EXPECT_EQ(bankOfParam(i), bankInTitle(title)) << i << " " << title;
        if (bankOfParam(i) >= 0) ++perBank[bankOfParam(i)];
    }
    // Each bank owns exactly seven parameters.
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(perBank[b], 7) << "bank " << b;
    EXPECT_EQ(bankOfParam(-1), -1);
    EXPECT_EQ(bankOfParam(kNumParams), -1);
}

TEST(BankOfParam, EachBankParameterReachesOnlyItsOwnBank)
{
    struct Case
    {
        int params[3];
        double value;
        // A pointer to member lets one loop read level, pan or rectLevel from any bank; the
        // wave-mix parameters land in rectLevel.
        double OscBank::*field;
    } cases[] = {
        {{kBankALevel, kBankBLevel, kBankCLevel}, 0.25, &OscBank::level},
        {{kBankAPan, kBankBPan, kBankCPan}, 0.8, &OscBank::pan},
        {{kBankAWaveMix, kBankBWaveMix, kBankCWaveMix}, 0.4, &OscBank::rectLevel},
    };
    for (const Case& c : cases)
    {
        for (int target = 0; target < 3; ++target)
        {
            // A fresh instrument for each target, so a value set for an earlier target cannot make
            // a later bank look changed.
            OfflineRenderer renderer(testInstanceInfo());
            TARN& plug = renderer.plug();
            plug.initProgram();
            const double before[3] = {plug.bank(0).*c.field, plug.bank(1).*c.field,
                                      plug.bank(2).*c.field};
            // If the bank already held the value, setting it would prove nothing.
            ASSERT_NE(before[target], c.value);
            setPlain(plug, c.params[target], c.value);
            for (int b = 0; b < 3; ++b)
                EXPECT_DOUBLE_EQ(plug.bank(b).*c.field, b == target ? c.value : before[b])
                    << "parameter " << c.params[target] << ", bank " << b;
        }
    }
}

} // namespace
