#include "PaperPen.h"

#include "Unit.h"

#include <utility>

namespace Units
{
namespace
{
const juce::Colour wash { 0x30f8e9a8 };      // a faint yellow over the paper
const juce::Colour selection { 0x553a6ad8 };

// The framework posts Return and Escape as messages to the editor. A click on another line that
// lands before a posted Escape would commit the text the user had just cancelled, so the pen's
// editor acts on both keys as they are pressed.
class PenEditor : public juce::TextEditor
{
protected:
    void returnPressed() override { juce::NullCheckedInvocation::invoke (onReturnKey); }
    void escapePressed() override { juce::NullCheckedInvocation::invoke (onEscapeKey); }
};

void dress (juce::TextEditor& e, float fontHeight, juce::Justification justification)
{
    e.setFont (handwriting (fontHeight));
    e.setJustification (justification);
    e.setIndents (2, 0);
    e.setBorder ({});
    e.setInputRestrictions (PaperPen::maxChars);
    e.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    e.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    e.setColour (juce::TextEditor::backgroundColourId, wash);
    e.setColour (juce::TextEditor::textColourId, Hardware::colours::ink);
    e.setColour (juce::TextEditor::highlightColourId, selection);
    e.setColour (juce::CaretComponent::caretColourId, Hardware::colours::ink);
}

void forgetCallbacks (juce::TextEditor& e)
{
    e.onReturnKey = nullptr;
    e.onEscapeKey = nullptr;
    e.onFocusLost = nullptr;
}
} // namespace

PaperPen::~PaperPen()
{
    if (editor != nullptr)
        forgetCallbacks (*editor); // losing the focus while it goes must not call back into the pen
    onDone = nullptr;
    editor.reset();
}

void PaperPen::write (juce::Component& host, juce::Rectangle<int> area, const juce::String& text, float fontHeight,
                      juce::Justification justification, Written onWritten)
{
    finish (true);
    onDone = std::move (onWritten);

    editor = std::make_unique<PenEditor>();
    dress (*editor, fontHeight, justification);
    editor->setText (text, false);
    editor->selectAll();
    listenTo (*editor);

    editor->setBounds (area);
    host.addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
    host.repaint();
}

void PaperPen::listenTo (juce::TextEditor& opened)
{
    // A focus loss is still posted, and may arrive after this editor closed and another opened:
    // each callback acts only while its own editor is the open one.
    const auto closeIfOpen = [this, e = &opened] (bool commit)
    {
        if (editor.get() == e)
            finish (commit);
    };
    opened.onReturnKey = [closeIfOpen] { closeIfOpen (true); };
    opened.onEscapeKey = [closeIfOpen] { closeIfOpen (false); };
    opened.onFocusLost = [closeIfOpen] { closeIfOpen (true); };
}

void PaperPen::finish (bool commit)
{
    if (editor == nullptr)
        return;

    std::shared_ptr<juce::TextEditor> closing (editor.release());
    auto done = std::exchange (onDone, nullptr);
    forgetCallbacks (*closing);
    const auto text = closing->getText();

    if (auto* host = closing->getParentComponent())
    {
        host->removeChildComponent (closing.get());
        host->repaint();
    }

    // This runs inside the editor's own key or focus callback, so the editor lives on until the
    // event that closed it has been handled; a message manager that takes no more messages drops
    // the call, and with it the editor, at once.
    juce::MessageManager::callAsync ([closing] {});

    if (commit && done)
        done (text);
    if (onClose)
        onClose (commit);
}

bool PaperPen::covers (juce::Rectangle<int> area) const
{
    return editor != nullptr && editor->getBounds().intersects (area);
}
} // namespace Units
