#pragma once

// Shared by the tests of engines that read a site's own page: one engine's driver with its
// page in the off-screen host, as the scheduler places it, collecting what it reports.

#include "engines/BingYahooTesting.h"
#include "platform/PageHost.h"
#include "platform/WebPage.h"

#include <functional>

namespace pagesearch {

class Run final
{
public:
    explicit Run(const EngineInfo &row)
        : driver((test::useEngineHost(), row))
    {
        // A page needs its view for layout, scrolling and timers.
        PageHost::current()->place(driver.webView().page());
        driver.onFound = [this](const QList<RawHit> &hits) {
            outcome.rows += hits;
            if (onFound)
                onFound(driver);
        };
        // An unanswered robot check gives up at once instead of waiting for a user.
        driver.onRobot = [this](bool waiting) {
            if (waiting)
                driver.userDeadline = EngineDriver::Clock::now();
        };
    }

    // Runs one search to its end, keeping what it reported and the error it ended with.
    bingyahoo::Outcome &operator()(QCoro::Task<> task)
    {
        try {
            test::await(std::move(task), 120000);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }

    EngineDriver driver;
    bingyahoo::Outcome outcome;
    std::function<void(EngineDriver &)> onFound;
};

} // namespace pagesearch
