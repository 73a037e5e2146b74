#pragma once

// The widest vector instructions the unit's frame loops use: those the
// processor has, or fewer while a test caps them to check a narrower build of
// a loop against the same results.

enum class VectorLevel { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

// The processor's level, lowered to the cap.
VectorLevel ActiveVectorLevel();

// Caps the level (kAvx512: no cap) and returns the previous cap. For tests.
VectorLevel CapVectorLevel(VectorLevel cap);
