#pragma once

// The panel of the editor as data: every control in drawing order (back to front), with its
// class, top-left corner in layout units, bitmap and parameter or control identifier. The
// layout function attaches them in this order, the artwork generator draws the legends of the
// backgrounds around the same positions, and play mode moves nine knobs, the preset buttons and
// the tweak switch into the top strip (kPlayPositions).
//
// Layout units: the full panel is 2200 x 1024; play mode shows the strip y = 0 to 400.

#include <cstddef>

namespace tarn_panel
{

constexpr int kPanelWidth = 2200;
constexpr int kPanelHeight = 1024;
constexpr int kPlayStripHeight = 400;

// Identifiers of controls that are bound to no parameter (negative numbers in the parameter
// slot; they never reach the host).
enum ControlId : int
{
    kNoParameter = -1,
    kSizeContextId = -73,
    kPreviousProgramId = -74,
    kNextProgramId = -75,
    kFirstPresetButtonId = -76, // preset button k + 1 is -76 - k
    kLastPresetButtonId = -83,
    kTweakSwitchId = -84,
    kEditSwitchId = -85,
    kLeftPullSwitchId = -86,
    kRightPullSwitchId = -87,
    kVintageVibeSwitchId = -88,
    kVintageVibeLampId = -89,
};

enum class ControlKind
{
    Background,     // IBitmapControl on a whole-panel bitmap
    SizeContext,    // IKTSizeContextControl over the rectangle x..right, y..bottom
    CornerResizer,  // IKTCornerResizer, attached as the context's corner resizer
    PresetMenu,     // IKTPresetMenu: number box x..right, y..bottom; name box name*
    UtilityKick,    // IKTUtilityKick: previous or next program
    OptionMenu,     // IKTOptionMenu over the rectangle
    VersionLabel,   // ITextControl over the rectangle
    LearnSwitch,    // IKTSwitchMidiLearn
    Switch,         // IKTSwitchControl: parameter switches, tweak, edit, pull and vibe switches
    Lamp,           // IBitmapControl showing a state (vintage vibe lamp, filter diagram)
    Knob,           // IKTKnobControl
    PresetButton,   // IKTPresetButton
};

struct PanelControl
{
    ControlKind kind;
    int x, y;            // top-left corner, layout units
    int right, bottom;   // for controls without a bitmap: the far corner of their rectangle
    const char* bitmap;  // resource name, nullptr for none
    int paramOrId;       // parameter index (>= 0) or a ControlId
    double gearing;      // knobs: drag gearing; 0 for everything else
};

// The name box of the program selector, right of its number box.
constexpr int kPresetNameBoxLeft = 1240, kPresetNameBoxRight = 1632;

constexpr int kNumPresetButtons = 8;
constexpr int kPresetButtonSpacing = 58;

// Drawing order. Rows 74 to 81 (the preset buttons) are one row per button.
constexpr PanelControl kPanelControls[] = {
    {ControlKind::Background, 0, 0, 0, 0, "back.png", kNoParameter, 0},   // edit mode
    {ControlKind::Background, 0, 0, 0, 0, "back2.png", kNoParameter, 0},  // play mode
    {ControlKind::SizeContext, 0, 0, kPanelWidth, kPanelHeight, nullptr, kSizeContextId, 0},
    {ControlKind::CornerResizer, 0, 0, 0, 0, nullptr, kNoParameter, 0},
    {ControlKind::PresetMenu, 1140, 60, 1188, 100, nullptr, kNoParameter, 0},
    {ControlKind::UtilityKick, 1093, 59, 0, 0, "prev.png", kPreviousProgramId, 0},
    {ControlKind::UtilityKick, 1193, 59, 0, 0, "next.png", kNextProgramId, 0},
    {ControlKind::OptionMenu, 1640, 60, 1736, 100, nullptr, kNoParameter, 0},
    {ControlKind::VersionLabel, 984, 64, 1080, 96, nullptr, kNoParameter, 0},
    {ControlKind::LearnSwitch, 1745, 59, 0, 0, "learn.png", kNoParameter, 0},
    {ControlKind::Switch, 1851, 59, 0, 0, "edit.png", kEditSwitchId, 0},
    {ControlKind::Switch, 2121, 56, 0, 0, "flip.png", kVintageVibeSwitchId, 0},
    {ControlKind::Lamp, 1976, 69, 0, 0, "vibe.png", kVintageVibeLampId, 0},
    {ControlKind::Switch, 1771, 156, 0, 0, "flip.png", kLeftPullSwitchId, 0},
    {ControlKind::Switch, 1903, 156, 0, 0, "flip.png", kRightPullSwitchId, 0},
    {ControlKind::Knob, 96, 208, 0, 0, "knob_big.png", 2, 4},    // Master Tune
    {ControlKind::Knob, 112, 368, 0, 0, "knob_small.png", 11, 4}, // Velocity to VCF EG
    {ControlKind::Knob, 112, 464, 0, 0, "knob_small.png", 12, 4}, // Velocity to VCA EG
    {ControlKind::Knob, 104, 576, 0, 0, "knob.png", 8, 4},       // Treble
    {ControlKind::Knob, 104, 704, 0, 0, "knob.png", 7, 4},       // Bass
    {ControlKind::Knob, 96, 832, 0, 0, "knob_big.png", 1, 4},    // Master Volume
    {ControlKind::Knob, 280, 216, 0, 0, "knob.png", 16, 4},      // Bank A Transpose
    {ControlKind::Knob, 392, 216, 0, 0, "knob.png", 3, 4},       // Bank A Tuning
    {ControlKind::Knob, 504, 216, 0, 0, "knob.png", 13, 4},      // Bank A Wave Mix
    {ControlKind::Knob, 616, 216, 0, 0, "knob.png", 14, 4},      // Bank A Level
    {ControlKind::Knob, 728, 216, 0, 0, "knob.png", 15, 4},      // Bank A Pan
    {ControlKind::Knob, 840, 216, 0, 0, "knob.png", 17, 4},      // Vibrato A Rate
    {ControlKind::Knob, 952, 216, 0, 0, "knob.png", 18, 4},      // Vibrato A Depth
    {ControlKind::Knob, 280, 424, 0, 0, "knob.png", 22, 4},      // Bank B Transpose
    {ControlKind::Knob, 392, 424, 0, 0, "knob.png", 4, 4},       // Bank B Tuning
    {ControlKind::Knob, 504, 424, 0, 0, "knob.png", 19, 4},      // Bank B Wave Mix
    {ControlKind::Knob, 616, 424, 0, 0, "knob.png", 20, 4},      // Bank B Level
    {ControlKind::Knob, 728, 424, 0, 0, "knob.png", 21, 4},      // Bank B Pan
    {ControlKind::Knob, 840, 424, 0, 0, "knob.png", 23, 4},      // Vibrato B Rate
    {ControlKind::Knob, 952, 424, 0, 0, "knob.png", 24, 4},      // Vibrato B Depth
    {ControlKind::Knob, 280, 632, 0, 0, "knob.png", 28, 4},      // C Transpose
    {ControlKind::Knob, 392, 632, 0, 0, "knob.png", 29, 4},      // C Tuning
    {ControlKind::Knob, 504, 632, 0, 0, "knob.png", 25, 4},      // C Wave Mix
    {ControlKind::Knob, 616, 632, 0, 0, "knob.png", 26, 4},      // C Level
    {ControlKind::Knob, 728, 632, 0, 0, "knob.png", 27, 4},      // C Pan
    {ControlKind::Knob, 840, 632, 0, 0, "knob.png", 30, 4},      // Vibrato C Rate
    {ControlKind::Knob, 952, 632, 0, 0, "knob.png", 31, 4},      // Vibrato C Depth
    {ControlKind::Switch, 1112, 232, 0, 0, "switch.png", 46, 0}, // VCF Type
    {ControlKind::Knob, 1200, 216, 0, 0, "knob.png", 47, 4},     // VCF Cutoff
    {ControlKind::Knob, 1312, 216, 0, 0, "knob.png", 48, 4},     // VCF Peak
    {ControlKind::Knob, 1424, 216, 0, 0, "knob.png", 49, 4},     // VCF Key Track
    {ControlKind::Knob, 1536, 216, 0, 0, "knob.png", 50, 4},     // VCF EG Intensity
    {ControlKind::Knob, 1704, 216, 0, 0, "knob.png", 51, 4},     // VCF EG Attack
    {ControlKind::Knob, 1816, 216, 0, 0, "knob.png", 52, 4},     // VCF EG Decay
    {ControlKind::Knob, 1928, 216, 0, 0, "knob.png", 53, 4},     // VCF EG Sustain
    {ControlKind::Knob, 2040, 216, 0, 0, "knob.png", 54, 4},     // VCF EG Release
    {ControlKind::Knob, 1120, 424, 0, 0, "knob.png", 40, 4},     // Pre-Filter 1 Shift
    {ControlKind::Knob, 1232, 424, 0, 0, "knob.png", 41, 4},     // Pre-Filter 1 Q
    {ControlKind::Knob, 1400, 424, 0, 0, "knob.png", 42, 4},     // Pre-Filter 2 Shift
    {ControlKind::Switch, 1616, 440, 0, 0, "switch.png", 32, 0}, // Filter Arrangement
    {ControlKind::Knob, 1704, 424, 0, 0, "knob.png", 35, 4},     // VCF Level
    {ControlKind::Knob, 1816, 424, 0, 0, "knob.png", 33, 4},     // Pre-Filter 1 Level
    {ControlKind::Knob, 1928, 424, 0, 0, "knob.png", 34, 4},     // Pre-Filter 2 Level
    {ControlKind::Knob, 2040, 424, 0, 0, "knob.png", 36, 4},     // Raw Signal Level
    {ControlKind::Knob, 1120, 632, 0, 0, "knob.png", 43, 4},     // Organ+Strings Filter Frequency
    {ControlKind::Knob, 1232, 632, 0, 0, "knob.png", 44, 4},     // Chorus Filter Frequency
    {ControlKind::Knob, 1344, 632, 0, 0, "knob.png", 45, 4},     // Chorus Filter Q
    {ControlKind::Lamp, 1480, 592, 0, 0, "diagram.png", 32, 0},  // filter diagram
    {ControlKind::Knob, 1816, 632, 0, 0, "knob.png", 37, 4},     // Organ+Strings Filter Level
    {ControlKind::Knob, 1928, 632, 0, 0, "knob.png", 38, 4},     // Chorus Filter Level
    {ControlKind::Knob, 2040, 632, 0, 0, "knob.png", 39, 4},     // Direct Level
    {ControlKind::Knob, 280, 840, 0, 0, "knob.png", 5, 4},       // VCA Attack
    {ControlKind::Knob, 392, 840, 0, 0, "knob.png", 55, 4},      // VCA Decay
    {ControlKind::Knob, 504, 840, 0, 0, "knob.png", 56, 4},      // VCA Sustain
    {ControlKind::Knob, 616, 840, 0, 0, "knob.png", 57, 4},      // VCA Release
    {ControlKind::Knob, 728, 840, 0, 0, "knob.png", 6, 4},       // KV-7700 Sustain
    {ControlKind::Switch, 868, 852, 0, 0, "switch.png", 9, 0},   // Phaser Mode
    {ControlKind::Knob, 944, 832, 0, 0, "knob_big.png", 10, 4},  // Phaser Rate
    {ControlKind::PresetButton, 1112 + 0 * kPresetButtonSpacing, 848, 0, 0, "button.png", -76, 0},
    {ControlKind::PresetButton, 1112 + 1 * kPresetButtonSpacing, 848, 0, 0, "button.png", -77, 0},
    {ControlKind::PresetButton, 1112 + 2 * kPresetButtonSpacing, 848, 0, 0, "button.png", -78, 0},
    {ControlKind::PresetButton, 1112 + 3 * kPresetButtonSpacing, 848, 0, 0, "button.png", -79, 0},
    {ControlKind::PresetButton, 1112 + 4 * kPresetButtonSpacing, 848, 0, 0, "button.png", -80, 0},
    {ControlKind::PresetButton, 1112 + 5 * kPresetButtonSpacing, 848, 0, 0, "button.png", -81, 0},
    {ControlKind::PresetButton, 1112 + 6 * kPresetButtonSpacing, 848, 0, 0, "button.png", -82, 0},
    {ControlKind::PresetButton, 1112 + 7 * kPresetButtonSpacing, 848, 0, 0, "button.png", -83, 0},
    {ControlKind::Switch, 1576, 848, 0, 0, "button.png", kTweakSwitchId, 0},
    {ControlKind::Knob, 1696, 832, 0, 0, "switch5.png", 58, 1},  // Modulator Destination
    {ControlKind::Switch, 1852, 852, 0, 0, "switch.png", 59, 0}, // Modulator Source
    {ControlKind::Knob, 1928, 840, 0, 0, "knob.png", 60, 4},     // Modulator Rate
    {ControlKind::Knob, 2048, 840, 0, 0, "knob.png", 61, 4},     // Modulator Depth
};

constexpr std::size_t kNumPanelControls = sizeof(kPanelControls) / sizeof(kPanelControls[0]);
static_assert(kNumPanelControls == 86, "the panel has 85 controls and the corner resizer");

// Where play mode puts the controls it moves into the top strip (edit mode: kPanelControls).
struct PlayPosition
{
    int paramOrId; // a knob's parameter, a preset button's or the tweak switch's identifier
    int x, y;
};

constexpr PlayPosition kPlayPositions[] = {
    {1, 316, 208},   // Master Volume
    {2, 2012, 208},  // Master Tune
    {3, 1748, 216},  // Bank A Tuning
    {4, 1880, 216},  // Bank B Tuning
    {5, 1424, 216},  // VCA Attack
    {6, 1556, 216},  // KV-7700 Sustain
    {7, 464, 216},   // Bass
    {8, 596, 216},   // Treble
    {10, 108, 208},  // Phaser Rate
    {-76, 782 + 0 * kPresetButtonSpacing, 224},
    {-77, 782 + 1 * kPresetButtonSpacing, 224},
    {-78, 782 + 2 * kPresetButtonSpacing, 224},
    {-79, 782 + 3 * kPresetButtonSpacing, 224},
    {-80, 782 + 4 * kPresetButtonSpacing, 224},
    {-81, 782 + 5 * kPresetButtonSpacing, 224},
    {-82, 782 + 6 * kPresetButtonSpacing, 224},
    {-83, 782 + 7 * kPresetButtonSpacing, 224},
    {kTweakSwitchId, 1246, 224},
};

} // namespace tarn_panel
