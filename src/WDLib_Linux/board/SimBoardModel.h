#pragma once
// The model of what makes a simulated board one kind of board (its link block
// and the cameras behind it). The board keeps it from construction and stops
// it first when it goes, before the interrupt line the model raises.

class SimBoardModel {
public:
    virtual ~SimBoardModel() = default;

    // Ends the model's threads; nothing reaches the interrupt line afterwards.
    virtual void Stop() {}
};
