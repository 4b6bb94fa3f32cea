#pragma once

#include <QTest>

#include <chrono>
#include <functional>

namespace test {

// Gives the event loop its turns until `done` holds; false once `ms` have passed without it.
inline bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace test
