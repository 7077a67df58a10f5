// The tape's transport and locate: the command codes, the state they put the transport in (and the
// return to the counter's zero), and what the desk is shown of it. The motion that follows from the
// state is the playback's (TapePlayback.cpp).

#include "tape/TapeInternal.h"

#include <cmath>

namespace Studio
{
using namespace TapeInternal;

void TapeDeck::handleCommand (TapeCommand command) noexcept
{
    switch (command)
    {
        case TapeCommand::Play:        enter (TransportState::Playing); break;
        case TapeCommand::Record:      enter (TransportState::Recording); break;
        case TapeCommand::Stop:        enter (TransportState::Stopped); break;
        case TapeCommand::FastForward: enter (TransportState::FastForwarding); break;
        case TapeCommand::Rewind:      enter (TransportState::Rewinding); break;
        case TapeCommand::Pause:
            if (transport == TransportState::Playing || transport == TransportState::Recording)
                paused = ! paused;
            break;
        case TapeCommand::ReturnToZero:
            if (std::abs (position - counterZero) < 1.0)
            {
                enter (TransportState::Stopped);
            }
            else
            {
                enter (position > counterZero ? TransportState::Rewinding : TransportState::FastForwarding);
                locating = true;
            }
            break;
        case TapeCommand::ResetCounter: counterZero = position; break;
        default: break;
    }
}

void TapeDeck::publish() noexcept
{
    positionSeconds.store (position / tapeRate);
    counterSeconds.store ((position - counterZero) / tapeRate);
    displayTransport.store (transport);
    displayPaused.store (paused);
}
} // namespace Studio
