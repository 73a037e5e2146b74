#pragma once
// A device on the I2C bus of the simulated board, reached through a
// SimI2CMasterModel. The master model calls it for every bus event that
// concerns it: being addressed after a (repeated) start, a byte written to
// it, a byte read from it, and the stop that ends the transaction.

#include <cstdint>

class SimI2CTarget {
public:
    virtual ~SimI2CTarget() = default;

    // A start addressed this target for reading or writing; returns the
    // acknowledge.
    virtual bool Address(bool read) {
        (void)read;
        return true;
    }
    // A byte the master wrote; returns the acknowledge.
    virtual bool Write(uint8_t byte) = 0;
    // The byte the target drives for a master read.
    virtual uint8_t Read() = 0;
    virtual void Stop() {}
};
