// The per-channel histograms of a picture window's frames, and the listeners
// told after each update. The records (one per channel: a count per pixel
// value and the peak) are written by the frame conversion on the delivering
// thread and read by the plots on the GUI thread, both under dataMutex; the
// conversion fills a record set of its own and swaps it in, so the lock is
// held only for the swap and for the readers' copy.
#ifndef VORNGUI_HISTOGRAM_HISTOGRAMMODEL_H
#define VORNGUI_HISTOGRAM_HISTOGRAMMODEL_H

#include <mutex>
#include <set>
#include <vector>

#include "ConvertFrame.h"

class HistogramModel {
public:
    class HistogramListenner {
    public:
        virtual void UpdateHistogramData() = 0;

    protected:
        ~HistogramListenner() = default;
    };

    // One record per channel; read it under dataMutex.
    virtual const std::vector<VN_HistogramData>& GetData() const = 0;

    // Tells every listener, in the set's order.
    void UpdateListeners() {
        std::lock_guard<std::mutex> lock(listenersMutex);
        for (HistogramListenner* l : listeners) l->UpdateHistogramData();
    }
    void AddListener(HistogramListenner* l) {
        std::lock_guard<std::mutex> lock(listenersMutex);
        listeners.insert(l);
    }
    void RemoveListener(HistogramListenner* l) {
        std::lock_guard<std::mutex> lock(listenersMutex);
        listeners.erase(l);
    }

    std::set<HistogramListenner*> listeners;  // guarded by listenersMutex
    std::mutex listenersMutex;
    mutable std::mutex dataMutex;             // guards the records of GetData
    unsigned pixelCount = 0;                  // pixels of a frame
    unsigned maximumValue = 0;                // 2^bits - 1
    bool mono = false;                        // one component per pixel

    virtual ~HistogramModel() = default;
};

// The histogram model of a picture window: a vector of records that the
// window's conversion replaces.
class MyHistogramModel : public HistogramModel {
public:
    const std::vector<VN_HistogramData>& GetData() const override { return records; }
    // Swaps a freshly filled record set in (any thread).
    void Publish(std::vector<VN_HistogramData>& filled) {
        std::lock_guard<std::mutex> lock(dataMutex);
        records.swap(filled);
    }

    std::vector<VN_HistogramData> records;
};

#endif
