// MIDI learn alone: the two halves of a learn, unlearning and the controller map.
#include "instrument/midilearn.h"

#include <gtest/gtest.h>

using Progress = MidiLearn::Progress;

// Runs the same learn in both orders and expects the same end state from each: controller 74
// drives parameter 1, controller 20 no longer does, and the learn is disarmed.
TEST(MidiLearnPart, ALearnNeedsBothHalvesInEitherOrderAndTakesTheLastParameter)
{
    for (bool controllerFirst : {true, false})
    {
        MidiLearn learn;
        // Binding controller 20 first shows that completing a learn onto parameter 1 also unbinds
        // the controller it had before.
        learn.setMappedParam(20, 1); // the parameter's old controller
        learn.armLearn(true);
        if (controllerFirst)
        {
            EXPECT_EQ(learn.receiveController(74), Progress::kWaiting);
            EXPECT_EQ(learn.receiveParam(1), Progress::kCompleted);
        }
        else
        {
            EXPECT_EQ(learn.receiveParam(5), Progress::kWaiting);
            // Both parameter halves wait, and parameter 5 is replaced by parameter 1 rather than
            // mapped.
            EXPECT_EQ(learn.receiveParam(1), Progress::kWaiting); // the last one counts
            EXPECT_EQ(learn.receiveController(74), Progress::kCompleted);
        }
        EXPECT_EQ(learn.mappedParam(74), 1);
        EXPECT_EQ(learn.mappedParam(20), -1);
        EXPECT_FALSE(learn.isArmed());
        // Once a learn completes, further halves report kNotArmed and leave the map as it is.
        EXPECT_EQ(learn.receiveParam(3), Progress::kNotArmed);
        EXPECT_EQ(learn.mappedParam(74), 1);
    }
}

TEST(MidiLearnPart, UnlearnByControllerOrByParameterAndDisarming)
{
    MidiLearn learn;
    learn.setMappedParam(10, 7);
    learn.setMappedParam(11, 7);
    learn.setMappedParam(12, 8);

    learn.armUnlearn(true);
    EXPECT_TRUE(learn.isUnlearnMode());
    // Unlearning by parameter clears both controllers 10 and 11, which point to 7, leaves 12 bound
    // to 8, and ends both the armed state and the unlearn mode.
    EXPECT_EQ(learn.receiveParam(7), Progress::kCompleted); // every controller bound to it
    EXPECT_EQ(learn.mappedParam(10), -1);
    EXPECT_EQ(learn.mappedParam(11), -1);
    EXPECT_EQ(learn.mappedParam(12), 8);
    EXPECT_FALSE(learn.isArmed());
    EXPECT_FALSE(learn.isUnlearnMode());

    learn.armUnlearn(true);
    EXPECT_EQ(learn.receiveController(12), Progress::kCompleted);
    EXPECT_EQ(learn.mappedParam(12), -1);
    learn.armUnlearn(true);
    // An unlearn completes and disarms even when the controller has nothing bound to it.
    EXPECT_EQ(learn.receiveController(99), Progress::kCompleted); // nothing bound: ends anyway

    learn.armLearn(true);
    learn.receiveController(30);
    // Disarming drops the controller half already received, so the next parameter is refused and
    // controller 30 stays unbound.
    learn.armLearn(false); // switched off before the parameter half
    EXPECT_EQ(learn.receiveParam(7), Progress::kNotArmed);
    EXPECT_EQ(learn.mappedParam(30), -1);

    learn.armLearn(true);
    learn.receiveController(30);
    // Re-arming starts over, so a lone parameter half waits for a new controller.
    learn.armLearn(true); // arming again forgets the half received before
    EXPECT_EQ(learn.receiveParam(7), Progress::kWaiting);
}

TEST(MidiLearnPart, TheMapCoversControllers0To119AndKeepsAnyNumber)
{
    MidiLearn learn;
    // Unbound controllers read as -1, and so do numbers outside 0..119.
    for (int c : {-1, 0, 119, 120})
        EXPECT_EQ(learn.mappedParam(c), -1) << c;
    learn.setMappedParam(120, 3); // outside the map: ignored
    learn.setMappedParam(-1, 3);
    // The parameter number is stored without a range check.
    learn.setMappedParam(0, 500); // kept, drives nothing
    learn.setMappedParam(119, 2);
    EXPECT_EQ(learn.mappedParam(120), -1);
    EXPECT_EQ(learn.mappedParam(0), 500);
    EXPECT_EQ(learn.mappedParam(119), 2);

    // Both flags start off and are plain setters with no side effects on the map.
    EXPECT_FALSE(learn.midiThru());
    EXPECT_FALSE(learn.ignoreProgramChange());
    learn.setMidiThru(true);
    learn.setIgnoreProgramChange(true);
    EXPECT_TRUE(learn.midiThru());
    EXPECT_TRUE(learn.ignoreProgramChange());
}
