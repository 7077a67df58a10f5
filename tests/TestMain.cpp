#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

namespace
{
// The parameter tree and the framework's message-thread objects need the framework running.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
} // namespace

int main (int argc, char** argv)
{
    // A write to a socket whose reader has gone (the framework's message queue, which closes its read
    // end first at shutdown, or a display connection) fails instead of ending the whole run by SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
