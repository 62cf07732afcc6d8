/*
 * Fills an iplug::Config with the instrument's fixed settings: parameter and preset counts from
 * params.h, no audio inputs and a stereo output, MIDI in and out, chunk state, and an editor
 * window with size limits.
 */
#pragma once

#include "framework/IPlugConfig.h"
#include "instrument/params.h"

// The instrument's build-time configuration.
inline iplug::Config MakeTARNConfig()
{
    iplug::Config config;
    config.nParams = kNumParams;
    config.nPresets = kNumPrograms;
    config.channelIOStr = "0-2";
    config.pluginName = "TARN";
    config.productName = "TARN";
    config.mfrName = "Kettle Tone Music";
    config.vendorVersion = 0x00010002;
    config.uniqueID = iplug::MakeFourCC('t', 'a', 'r', 'n');
    config.mfrID = iplug::MakeFourCC('K', 'e', 'T', 'o');
    config.latency = 0;
    config.plugDoesMidiIn = true;
    config.plugDoesMidiOut = true;
    config.plugDoesChunks = true;
    config.plugIsInstrument = true;
    config.plugHasUI = true;
    // The minimum size below is exactly half of this default, and the maximum is exactly double.
    config.plugWidth = 1100;
    config.plugHeight = 512;
    config.plugMinWidth = 550;
    config.plugMinHeight = 256;
    config.plugMaxWidth = 2200;
    config.plugMaxHeight = 1024;
    config.plugHostResize = false;
    config.bundleID = "com.kettletonemusic.vst3.tarn";
    return config;
}
