#pragma once

// The flash identification that the service shares with the other processes
// of a board, in the board's "_FlashData" object: fields register base to
// four-byte mode of alt_flash_epcs_dev, each little-endian at a fixed offset
// (EPCS_SHARED_IDENTIFICATION_SIZE bytes):
//
//   0     register base
//   4     region table: 8 x (offset, size, number of blocks, block size)
//   132   reserved word
//   136   number of regions
//   140   size in bytes
//   144   silicon id
//   148   page size
//   152   four-byte mode
//
// The object exists before the service has identified the flash, so the size
// is also the record's completion mark: 0 means "not written yet". The
// service sets it to 0 before anything else and to its value after every
// other field. A reader reads the size first and again last, and takes a
// record only when it was complete all along and describes a flash this
// layer can drive; otherwise it identifies the flash itself.
//
// The record starts 4-byte aligned (a mapping is page-aligned).

#include <cstddef>
#include <string>

#include "SerialFlash.h"

constexpr std::size_t EPCS_SHARED_IDENTIFICATION_SIZE = 156;

// Writes dev's identification into the record at `shared`, the size last.
void alt_epcs_flash_store_identification(const alt_flash_epcs_dev& dev, void* shared);

// Copies the record at `shared` (of `bytes` bytes) into dev's identification
// fields when it is complete and plausible: empty then. Otherwise dev is left
// as it is and the reason is returned.
std::string alt_epcs_flash_load_identification(const void* shared, std::size_t bytes, alt_flash_epcs_dev& dev);
