/*
 * Passes frames on to the master connection's cable, with the enable bit and the counter kept in
 * the board's BAR 0 memory; the board is locked anew in each call, so once it is gone nothing is
 * accepted or sent.
 */
#include "camerasimulator/SimFrameSequencer.h"

#include "camerasimulator/SimCameraSimulator.h"
#include "cxp/SimCxpCable.h"

SimFrameSequencer::SimFrameSequencer(std::weak_ptr<SimCameraSimulator> board) : m_board(std::move(board)) {}

bool SimFrameSequencer::Accepting() const {
    const std::shared_ptr<SimCameraSimulator> board = m_board.lock();
    uint32_t control = 0;
    return board && board->ReadBoardWord(kBase + kControl, control) && (control & kControlEnable) != 0;
}

void SimFrameSequencer::Send(std::vector<uint8_t> frame) {
    const std::shared_ptr<SimCameraSimulator> board = m_board.lock();
    if (!board) return;
    uint32_t frames = 0;
    if (board->ReadBoardWord(kBase + kFrameCounter, frames)) board->WriteBoardWord(kBase + kFrameCounter, frames + 1);
    if (const std::shared_ptr<SimCxpCable> cable = board->CableAt(kMasterConnection))
        cable->FrameToHost(std::move(frame));
}
