#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace Studio
{
// The stand-alone app's settings, in the framework's settings file format (a "PROPERTIES" root with one
// "VALUE" per key), handed to the framework's stand-alone window as its property set.
//
// The file is read with Studio::readXml, never with the framework's XML parser, and salvaged value by
// value: each value (the device setup, the window position, the studio's state, the last state file,
// anything else the framework keeps) is taken when it reads cleanly and left out alone when it does
// not; when the file as a whole is not well-formed, its "VALUE" elements are read one by one. Only a
// file that is no settings file at all is set aside. Whenever something is left out, the old file is
// kept under a name of its own that never replaces an earlier one.
//
// What is written can be read back: every text is made valid XML text on the way out. The file is
// written 3 seconds after a change and when the app ends, through a temporary file, so that a failed
// write leaves the old file as it was.
class SettingsStore : public juce::PropertySet, private juce::Timer
{
public:
    explicit SettingsStore (juce::File settingsFile);
    ~SettingsStore() override;

    // What a load found that the user must hear of.
    struct Report
    {
        juce::StringArray dropped;  // what was left out, as the user knows it
        bool notSettings = false;   // the file was not read at all: the studio starts with its defaults
        juce::File keptAs;          // where the old file is kept, when it is
        bool cannotKeep = false;    // the folder cannot be written: nothing of this session will be kept

        // The box's text; empty when there is nothing to say.
        juce::String message (const juce::File& settingsFile) const;
    };

    // Reads the file into the store; called once, before the framework reads any setting.
    Report load();

    // Writes the file when anything changed since it was last written or read. The failure says why.
    juce::Result saveIfNeeded();

    // Whether the folder took a write when the file was loaded.
    bool couldKeep() const { return keepable; }

    const juce::File& getFile() const { return file; }

    static inline const juce::String boxTitle { "Settings" };

private:
    void propertyChanged() override;
    void timerCallback() override;

    juce::File file;
    bool changed = false;
    bool keepable = true;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
} // namespace Studio
