#pragma once
// A device on the SPI bus of the simulated board, reached through a
// SimSpiMasterModel: selected, exchanging one byte per clocked byte, then
// deselected.

#include <cstdint>

class SimSpiTarget {
public:
    virtual ~SimSpiTarget() = default;

    virtual void Select() {}
    virtual void Deselect() {}
    // The byte the target drives while the master clocks out `mosi`.
    virtual uint8_t Exchange(uint8_t mosi) = 0;
};
