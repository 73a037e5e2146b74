#pragma once
// The kinds of simulated board. Every simulated board has DMA channels, a
// flash and memory-test engines; its kind adds the link block and the cameras
// behind it, and the capability bits that announce them. The product id picks
// the kind: the camera-simulator board (SimCameraSimulator), then by product
// family (the low 16 bits) the Camera Link HS and 10GigE grabbers, and the
// CoaXPress grabber for every other product.

#include <cstdint>

class SimInterruptLine;
class WD_Device_Software;

enum class SimBoardKind { CoaXPress, CameraLinkHS, TenGigE, CameraSimulator };

SimBoardKind SimBoardKindOf(uint32_t productId);
// Whether the board models a grabber's camera links in full, so that the
// cameras plugged into them answer as real cameras do: the CoaXPress frame
// grabber with its per-link resets, and the Camera Link HS and 10GigE
// grabbers. The other CoaXPress products (the demo device among them) and
// the camera-simulator board do not.
bool SimBoardIsLinkGrabber(uint32_t productId);
// Bytes of the BAR 0 block of a board of the product: the 10GigE grabber's
// channel windows reach up to 14 MiB.
uint64_t SimBoardRegisterSpace(uint32_t productId);

// Attaches the blocks of the board's kind (by its product id) and sets its
// capability word; the kind's link block raises its interrupts on `line`.
void AttachSimBoardKind(WD_Device_Software& board, SimInterruptLine& line);
