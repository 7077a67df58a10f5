#include "StateFiles.h"

#include "files/SafeFiles.h"
#include "processor/StudioProcessor.h"

Studio::StateFileProblem Studio::readStateFile (const juce::File& file, juce::MemoryBlock& state)
{
    juce::MemoryBlock bytes;
    switch (readRegularFile (file, StudioProcessor::maxStateBytes, bytes))
    {
        case ReadResult::read: break;
        case ReadResult::missing: return StateFileProblem::missing;
        case ReadResult::notAFile: return StateFileProblem::notAState;
        case ReadResult::tooLarge: return StateFileProblem::tooLarge;
        case ReadResult::unreadable: return StateFileProblem::unreadable;
    }
    if (! StudioProcessor::isRestorableState (bytes.getData(), bytes.getSize()))
        return StateFileProblem::notAState;
    state = std::move (bytes);
    return StateFileProblem::none;
}

Studio::StateFileProblem Studio::writeStateFile (const juce::File& file, const juce::MemoryBlock& state)
{
    const auto target = linkTarget (file);
    if (! target.has_value())
        return StateFileProblem::notWritten;
    if (target->isDirectory())
        return StateFileProblem::isFolder;

    // The framework's own write would put a file cut short by a full disk in the old one's place, and
    // its move deletes an empty folder in the way: the new file is complete before one rename puts it
    // there, and the rename fails on a folder.
    const juce::TemporaryFile temp (*target, juce::TemporaryFile::useHiddenFile);
    if (writeWhole (temp.getFile(), [&state] (juce::OutputStream& out) { return out.write (state.getData(), state.getSize()); })
            .failed())
        return StateFileProblem::notWritten;
    if (replaceByRename (temp.getFile(), *target))
        return StateFileProblem::none;
    return target->isDirectory() ? StateFileProblem::isFolder : StateFileProblem::notWritten;
}

juce::String Studio::stateFileMessage (StateFileProblem problem, const juce::File& file)
{
    const auto name = "\"" + file.getFileName() + "\"";
    switch (problem)
    {
        case StateFileProblem::missing: return name + " isn't there.";
        case StateFileProblem::notAState: return name + " isn't a saved state of this studio.";
        case StateFileProblem::tooLarge: return name + " is too large to be a saved state.";
        case StateFileProblem::unreadable: return name + " couldn't be read.";
        case StateFileProblem::isFolder: return name + " is a folder. Save the state under another name.";
        case StateFileProblem::notWritten:
            return name + " couldn't be written. Try again, or save the state somewhere else.";
        case StateFileProblem::none: break;
    }
    return {};
}
