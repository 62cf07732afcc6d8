#pragma once

// The settings file after: start-in-edit-mode off and a program folder set earlier, then Save
// Configuration with MIDI Thru on, no startup bank, controller 74 bound to parameter 12 and
// the editor at half size. The store and the instrument's members must both produce it.
constexpr const char* kExampleSettingsFile = "[Editor]\n"
                                             "Scale=0.500000\n"
                                             "Start In Edit Mode=false\n"
                                             "\n"
                                             "[Global]\n"
                                             "Path to Program Files=/home/user/Presets\n"
                                             "\n"
                                             "[MIDI Control]\n"
                                             "CC74=12\n"
                                             "\n"
                                             "[MIDI Global]\n"
                                             "Ignore Program Change=false\n"
                                             "MIDI Thru=true\n"
                                             "\n"
                                             "[Startup Bank]\n"
                                             "File=\n"
                                             "\n";
