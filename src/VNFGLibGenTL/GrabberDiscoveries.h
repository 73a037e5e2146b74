#pragma once

// The producer's discoveries, one per grabber, from the first device-list
// update or device open on the grabber until GCCloseLib. A discovery holds
// its grabber open in the grabber library for that time: IFClose and TLClose
// leave it open, so that a run in flight goes on and the cameras it found
// keep their records, and the next TLOpenInterface takes the same grabber.
// The calls that build or destroy the module tree are serialised by the
// consumer; the discoveries' own worker threads meet them only inside
// DeviceDiscovery.

#include "DeviceDiscovery.h"
#include "VNFGLibTypes.h"

// The discovery of grabber `index`, made on first use for the grabber the
// library opened as `grabber`.
DeviceDiscovery& DiscoveryOfGrabber(unsigned index, FGHANDLE grabber);
// The discovery of grabber `index`, or null before its first use.
DeviceDiscovery* FindGrabberDiscovery(unsigned index);
// Ends every discovery (a run in flight within moments) and closes the
// grabbers they held; from GCCloseLib.
void EndGrabberDiscoveries();
// Ends every discovery's run in flight for good, leaving the grabbers open;
// at the process's exit, before the grabber library closes them.
void StopGrabberDiscoveries();
