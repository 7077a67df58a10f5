#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Units
{
// A small editor in the handwriting font with which the user writes a line in place: the sheet's
// title and track lines, the tape deck's name plates. Return and a click anywhere else in the
// window commit, Escape cancels; while it is open nothing else takes the keyboard. One pen per host,
// on the message thread.
class PaperPen
{
public:
    using Written = std::function<void (const juce::String&)>;

    // The most a sheet text holds; the processor keeps no more either.
    static constexpr int maxChars = 24;

    PaperPen();
    ~PaperPen(); // closes an open edit without committing it

    // Commits any open edit, then opens an editor over `area` (host coordinates) holding `text`, all
    // of it selected, so that typing replaces it. `onWritten` gets the text when the edit commits.
    void write (juce::Component& host, juce::Rectangle<int> area, const juce::String& text, float fontHeight,
                juce::Justification justification, Written onWritten);

    // Closes the open edit, if any, handing its text to the edit's callback when `commit` is set.
    void finish (bool commit);

    // The open editor, or null while nothing is being written.
    juce::TextEditor* openEditor() const noexcept;

    // True while the open editor lies over part of `area` (host coordinates): hosts leave out what
    // they would draw under it.
    bool covers (juce::Rectangle<int> area) const;

    // Called after every edit closes, committed or cancelled (after the edit's own callback): a host
    // that left something out under the pen, or that cached it in an image, draws it again.
    std::function<void (bool committed)> onClose;

private:
    class Editor;
    void listenTo (Editor& opened);

    std::unique_ptr<Editor> editor;
    Written onDone;

    JUCE_DECLARE_NON_COPYABLE (PaperPen)
};
} // namespace Units
