/*
 * Classifies by product id alone: from the software range upward, minus the simulated link
 * grabbers.
 */
#include "device/DemoGrabberProduct.h"

#include "VNHWSimulatedBoards.h"

namespace {

constexpr uint32_t kFirstSoftwareProductId = 0xFACE0000;

}  // namespace

bool IsDemoGrabberProduct(uint32_t productId) {
    return productId >= kFirstSoftwareProductId && !VNHW_IsSimulatedLinkGrabber(productId);
}
