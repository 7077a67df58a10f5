#pragma once

#include <juce_core/juce_core.h>

namespace Studio
{
// The stand-alone app's settings file is read by the framework's XML parser, and the state in it by
// the processor, before anything else runs: a damaged or hostile file would crash or hang the app at
// every start. These checks come first.

// Whether the settings file can be handed to the framework: it passes the XML gate (XmlGate.h) with
// the settings limits, its root is "PROPERTIES", a device setup stored as text passes the gate too,
// and a stored processor state ("filterState", base64) is one the processor restores.
bool isUsableSettingsFile (const juce::File& settings);

// Where a settings file that cannot be used is kept aside for the user: the same name with
// ".refused" after it.
juce::File refusedSettingsFile (const juce::File& settings);

// Keeps an unusable settings file aside (replacing an older one kept there) so the app starts with
// its defaults. True when the file was moved.
bool setAsideUnusableSettings (const juce::File& settings);
} // namespace Studio
