#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace Studio
{
// The stand-alone app's settings, in the framework's settings file format (a "PROPERTIES" root with one
// "VALUE" per key), handed to the framework's stand-alone window as its property set.
//
// Only a plain file is read (a pipe or device at its place would hold the start up), with
// Studio::readXml, never with the framework's XML parser, and salvaged value by value: each value (the
// device setup, the window position, the studio's state, the last state file, anything else the
// framework keeps) is taken when it reads cleanly and left out alone when it does not; when the file as
// a whole is not well-formed, each "VALUE" element is read on its own, from its start to its own end.
// Whenever something is left out, the old file is kept under a name of its own that never replaces an
// earlier one, and what was taken is written in its place before the load returns. A folder, pipe or
// device in the file's place is set aside as it is, never removed.
//
// What is written can be read back: every text is made valid XML text on the way out. The file is
// written 3 seconds after a change and when the app ends, through a temporary file renamed over it, so
// that a failed write leaves the old file as it was; a settings file that is a symbolic link is
// written through the link, which stays.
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
        bool keptFolder = false;    // what was kept aside is a folder that was in the file's place
        bool cannotKeep = false;    // the folder cannot be written: nothing of this session will be kept
        juce::File folder;          // the folder the settings are written to (through a link, its file's)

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

    // Writes the values over the file (through a link, the file it leads to).
    juce::Result write();
    // The name of a file kept aside, before a free one is found.
    juce::File asideName() const;
    // Keeps a copy of the old file's bytes aside; where, or no file when it could not.
    juce::File keepCopy (const juce::MemoryBlock& bytes) const;

    juce::File file;
    bool changed = false;
    bool keepable = true;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
} // namespace Studio
