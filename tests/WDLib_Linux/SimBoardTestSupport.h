#pragma once
// A simulated board of one product, built without the hardware layer: register
// access by BAR and offset, and the interrupts its blocks raise, counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "SimProductOwner.h"
#include "interrupts/SimMetaQueue.h"
#include "WD_Device_Software.h"

class SimBoard {
    // Declared first: they outlive the board, whose threads may still be raising interrupts.
    std::mutex mutex;
    std::condition_variable raised;
    size_t interrupts = 0;
    std::vector<std::thread::id> raisers;  // the thread of each interrupt

public:
    explicit SimBoard(uint32_t productId, const WD_PCI_SLOT& slot = WD_PCI_SLOT{})
        : card(CardAt(slot)), owner(productId), board(&card, &owner) {
        board.WDC_IntEnable(nullptr, 0, 0, &SimBoard::OnInterrupt, this, 0);
    }
    ~SimBoard() { board.WDC_IntDisable(); }

    uint32_t Read32(uint32_t bar, uint64_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(0u, board.WDC_ReadAddrBlock(bar, offset, 4, &value)) << std::hex << offset;
        return value;
    }
    void Write32(uint32_t bar, uint64_t offset, uint32_t value) {
        EXPECT_EQ(0u, board.WDC_WriteAddrBlock(bar, offset, 4, &value)) << std::hex << offset;
    }

    // Waits until `count` interrupts have been raised in all; generous, since nothing here measures speed.
    bool WaitForInterrupts(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return raised.wait_for(lock, std::chrono::seconds(10), [&] { return interrupts >= count; });
    }
    size_t Interrupts() {
        std::lock_guard<std::mutex> lock(mutex);
        return interrupts;
    }
    // The interrupts raised on `thread`.
    size_t InterruptsOn(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count(raisers.begin(), raisers.end(), thread));
    }

    // The meta queue at `base` of BAR 0: its depth, and its oldest element.
    uint32_t MetaDepth(uint64_t base) { return Read32(0, base + SimMetaQueue::kStatus) >> SimMetaQueue::kDepthShift; }
    SimMetaQueue::Element TakeMetaElement(uint64_t base) {
        SimMetaQueue::Element element{};
        EXPECT_EQ(0u, board.WDC_ReadAddrBlock(0, base + SimMetaQueue::kElement, sizeof element, element.data()));
        return element;
    }

    WD_PCI_CARD_INFO card{};
    ProductOwner owner;
    WD_Device_Software board;

private:
    static WD_PCI_CARD_INFO CardAt(const WD_PCI_SLOT& slot) {
        WD_PCI_CARD_INFO info{};
        info.pciSlot = slot;
        return info;
    }
    static void OnInterrupt(void* data) {
        SimBoard* self = static_cast<SimBoard*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->interrupts;
        self->raisers.push_back(std::this_thread::get_id());
        self->raised.notify_all();
    }
};
