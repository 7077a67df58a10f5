#include "Gallery.h"

#include "processor/StudioProcessor.h"
#include "StudioEditor.h"

// The whole desk as the window shows it at its design size and at its smallest, a loaded desk (a
// recording on the tape, the rhythm box playing, keys held), and close-ups of the program display and
// the keyboard.
namespace
{
void paintEditor()
{
    StudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    StudioEditor editor (processor, Studio::DeskLink (processor));
    editor.setSize (1440, 1000);
    editor.tick();
    Gallery::save (Gallery::render (editor, 1.0f), "editor-desk@1");
    editor.setSize (720, 500);
    Gallery::save (Gallery::render (editor, 1.0f), "editor-desk-smallest@1");

    // Playing: track 1 recording the Q580, the rhythm box running, two keys down, a control touched.
    processor.parameters.getParameter ("nq1_input")->setValueNotifyingHost (1.0f / 3.0f);
    processor.parameters.getParameter ("nq1_arm")->setValueNotifyingHost (1.0f);
    processor.pushTapeCommand (Studio::TapeCommand::Record);
    processor.pushRhythmCommand (Studio::RhythmCommand::Start);
    processor.keyboardState.noteOn (1, 60, 1.0f);
    processor.keyboardState.noteOn (1, 63, 1.0f);
    editor.panel.onControl (5);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int n = 0; n < 200; ++n)
    {
        block.clear();
        processor.processBlock (block, midi);
        if (n % 3 == 0)
            editor.tick();
    }
    editor.setSize (1440, 1000);
    Gallery::save (Gallery::render (editor, 1.0f), "editor-desk-playing@1");
    Gallery::save (Gallery::render (editor.display, 3.0f), "editor-display-touched@3");
    Gallery::save (Gallery::render (editor.keys, 1.0f), "editor-keys-two-down@1");

    editor.nextButton.onClick();
    editor.tick();
    Gallery::save (Gallery::render (editor.display, 3.0f), "editor-display-program@3");
}

const Gallery::Register page { { "editor", paintEditor } };
} // namespace
