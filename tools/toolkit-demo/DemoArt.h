#pragma once

#include <string>

// Film strips for the demo, drawn with cairo into PNG files.

// A knob of `frames` frames, each `size` x `size` layout units, at image scale `scale`.
bool WriteKnobStrip(const std::string& path, int frames, int size, int scale);
// A two-frame toggle (off, on), `w` x `h` layout units, at image scale `scale`.
bool WriteSwitchStrip(const std::string& path, int w, int h, int scale);
