#pragma once

// A process may exit with grabbers open: cameras open, streams not deleted,
// acquisitions running. At exit those grabbers are closed as VNFG_Close
// closes them (acquisitions stopped, streams deleted, cameras closed, the
// monitor thread ended, the boards closed), while the library's and the
// hardware layer's records still exist, once the calls other threads are
// making have returned (new ones are refused from then on).

// Arms the exit's close; the first successful grabber open calls it. The
// close is registered with std::atexit then, so that it runs before the
// static records built up to that point are destroyed. Only the process that
// armed it closes: a forked child that exits leaves its parent's boards alone.
void ArmCloseAtExit();
