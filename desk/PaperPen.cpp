#include "PaperPen.h"

#include "Unit.h"

#include <utility>

namespace Units
{
namespace
{
const juce::Colour wash { 0x30f8e9a8 };      // a faint yellow over the paper
const juce::Colour selection { 0x553a6ad8 };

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
    // The framework's white would all but vanish on the pale blue: the old name stays readable.
    e.setColour (juce::TextEditor::highlightedTextColourId, Hardware::colours::ink);
    e.setColour (juce::CaretComponent::caretColourId, Hardware::colours::ink);
}
} // namespace

// The framework posts Return and Escape as messages to the editor. A click on another line that
// lands before a posted Escape would commit the text the user had just cancelled, so the pen's
// editor acts on both keys as they are pressed.
//
// While it is open the editor is modal: a mouse-down anywhere else in the window, on whatever it
// lands (bare wood, the deck's metal, the hatch, the paper), reaches the editor first as an input
// attempt, which commits. Once the editor has left its modal state the framework hands the click on
// to where it landed, so the hatch opens only after the name is stored. And no other component
// takes the keyboard while the pen is open.
//
// Whoever else ends its modal state (a quit closing every box and menu) commits, as a click away
// does. The framework tells of that only later, from the message loop, so the way out commits the
// pen itself before it keeps the state (StudioEditor::finishWriting).
class PaperPen::Editor : public juce::TextEditor
{
public:
    std::function<void()> onClickAway;
    std::function<void()> onModalEnded;

    void inputAttemptWhenModal() override { juce::NullCheckedInvocation::invoke (onClickAway); }

    // Null once the editor is deleted.
    static void modalEnded (int, Editor* ended)
    {
        if (ended != nullptr)
            juce::NullCheckedInvocation::invoke (ended->onModalEnded);
    }

    void forgetCallbacks()
    {
        onReturnKey = nullptr;
        onEscapeKey = nullptr;
        onFocusLost = nullptr;
        onClickAway = nullptr;
        onModalEnded = nullptr;
    }

protected:
    void returnPressed() override { juce::NullCheckedInvocation::invoke (onReturnKey); }
    void escapePressed() override { juce::NullCheckedInvocation::invoke (onEscapeKey); }
};

PaperPen::PaperPen() = default;

PaperPen::~PaperPen()
{
    if (editor != nullptr)
        editor->forgetCallbacks(); // losing the focus while it goes must not call back into the pen
    onDone = nullptr;
    editor.reset();
}

void PaperPen::write (juce::Component& host, juce::Rectangle<int> area, const juce::String& text, float fontHeight,
                      juce::Justification justification, Written onWritten)
{
    finish (true);
    onDone = std::move (onWritten);

    auto opened = std::make_unique<Editor>();
    dress (*opened, fontHeight, justification);
    opened->setText (text, false);
    opened->selectAll();
    listenTo (*opened);

    opened->setBounds (area);
    host.addAndMakeVisible (*opened);
    editor = std::move (opened);
    // Takes the keyboard focus. The pen ends the modal state itself whenever it closes (after
    // forgetting the callbacks), so the callback acts only when someone else ended it.
    editor->enterModalState (true, juce::ModalCallbackFunction::forComponent (Editor::modalEnded, editor.get()));
    host.repaint();
}

void PaperPen::listenTo (Editor& opened)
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
    opened.onClickAway = [closeIfOpen] { closeIfOpen (true); };
    opened.onModalEnded = [closeIfOpen] { closeIfOpen (true); };
}

void PaperPen::finish (bool commit)
{
    if (editor == nullptr)
        return;

    std::shared_ptr<Editor> closing (editor.release());
    auto done = std::exchange (onDone, nullptr);
    closing->forgetCallbacks();
    const auto text = closing->getText();
    // Out of its modal state at once: a click that closed it goes on to where it landed.
    closing->exitModalState (0);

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

juce::TextEditor* PaperPen::openEditor() const noexcept
{
    return editor.get();
}

bool PaperPen::covers (juce::Rectangle<int> area) const
{
    return editor != nullptr && editor->getBounds().intersects (area);
}
} // namespace Units
