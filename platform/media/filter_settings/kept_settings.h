// What the user set on a compressor, kept per catalogue entry for the rest of the process so
// that every later bind of the compressor (the next recording, the next settings frame) has it.
// Internal to the layer (it includes GStreamer). Any thread.
#pragma once

#include <gst/gst.h>

#include <string>

namespace orv::media {

// Keeps value for the property of the compressor named compressor (its factory name); a later
// value for the same property replaces it.
void KeepSetting(const std::string& compressor, const char* property, const GValue* value);

// Gives element every property value kept for compressor, in the order they were first set.
void ApplyKeptSettings(const std::string& compressor, GstElement* element);

}  // namespace orv::media
