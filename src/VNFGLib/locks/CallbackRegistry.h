#pragma once

// A list of callbacks that registration changes rarely and firing reads
// often, from any thread: application threads, the stream-handler threads and
// the hardware layer's interrupt paths. Firing takes the current snapshot
// without locking or allocating and calls the callbacks outside any lock, so a
// callback may register or unregister itself. Changes build a new snapshot
// under a mutex; a replaced snapshot is freed once no reader can still hold it.
//
//     CallbackRegistry<Entry> registry;
//     registry.Update([&](std::vector<Entry>& entries) { entries.push_back(entry); });
//     {
//         CallbackRegistry<Entry>::Reader reader(registry);
//         for (const Entry& e : reader.List()) e.function(e.context);
//     }

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class Entry>
class CallbackRegistry {
public:
    using Entries = std::vector<Entry>;

    CallbackRegistry() : m_current(new Entries) {}
    ~CallbackRegistry() { delete m_current.load(); }
    CallbackRegistry(const CallbackRegistry&) = delete;
    CallbackRegistry& operator=(const CallbackRegistry&) = delete;

    // Holds the snapshot current at construction until destroyed.
    class Reader {
    public:
        explicit Reader(const CallbackRegistry& registry) : m_registry(registry) {
            m_registry.m_readers.fetch_add(1);
            m_entries = m_registry.m_current.load();
        }
        ~Reader() { m_registry.m_readers.fetch_sub(1); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const Entries& List() const { return *m_entries; }

    private:
        const CallbackRegistry& m_registry;
        const Entries* m_entries;
    };

    // Applies `change` to a copy of the current entries and publishes it.
    template <class Change>
    void Update(Change&& change) {
        std::lock_guard<std::mutex> guard(m_writeLock);
        std::unique_ptr<Entries> next(new Entries(*m_current.load()));
        std::forward<Change>(change)(*next);
        m_retired.emplace_back(m_current.exchange(next.release()));
        // A reader that registers after this point sees the new snapshot.
        if (m_readers.load() == 0) m_retired.clear();
    }

    // A copy of the current entries.
    Entries Copy() const {
        Reader reader(*this);
        return reader.List();
    }

    bool Empty() const {
        Reader reader(*this);
        return reader.List().empty();
    }

private:
    std::atomic<Entries*> m_current;
    mutable std::atomic<int> m_readers{0};
    std::mutex m_writeLock;
    std::vector<std::unique_ptr<Entries>> m_retired;
};
