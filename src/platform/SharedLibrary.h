#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A shared library opened by name when first needed instead of linked, so that a process
// pays for loading it (and everything it pulls in) only when it uses it. The library stays
// open for the life of the process: addresses taken from it may be held anywhere.
class SharedLibrary final
{
public:
    explicit SharedLibrary(const QByteArray &soname);

    [[nodiscard]] bool isOpen() const { return m_handle != nullptr; }
    // Sets `slot` to the named function, searched in the library and the ones it pulls in;
    // false (and a note in error()) when the library or the function is missing.
    template <typename Function>
    bool resolve(Function &slot, const char *name)
    {
        slot = reinterpret_cast<Function>(symbol(name));
        return slot != nullptr;
    }
    // What went wrong first, empty while nothing did.
    [[nodiscard]] QString error() const { return m_error; }

private:
    void *symbol(const char *name);

    void *m_handle = nullptr;
    QString m_error;
};

// The process's one set of functions of type Loaded (made from Loaded::Names), loaded on
// first use from Loaded::defaultNames(). Tests may load from other names instead, e.g. ones
// that don't exist, to see how callers fare without the library.
template <typename Loaded>
class LibraryInUse final
{
public:
    static const Loaded &get()
    {
        if (const Loaded *chosen = s_chosen.load(std::memory_order_acquire))
            return *chosen;
        static const Loaded standard(Loaded::defaultNames());
        return standard;
    }

    // No names goes back to the default ones.
    static void useNamesForTests(const std::optional<typename Loaded::Names> &names)
    {
        static std::mutex gate;
        // Every set made stays: a reader on another thread may still be using the one replaced.
        static std::vector<std::unique_ptr<Loaded>> made;
        const std::lock_guard<std::mutex> locked(gate);
        const Loaded *chosen = nullptr;
        if (names) {
            made.push_back(std::make_unique<Loaded>(*names));
            chosen = made.back().get();
        }
        s_chosen.store(chosen, std::memory_order_release);
    }

private:
    static inline std::atomic<const Loaded *> s_chosen{nullptr};
};
