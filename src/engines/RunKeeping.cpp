#include "engines/Engines.h"

#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <exception>

// Scripts that page through a site's service keep the rows they gathered so far in a page
// global, so a page that hangs or fails late costs only what came after it.
namespace {
const QString kForget = QStringLiteral("window.__mvGathered = undefined; 'ok'");
const QString kGathered = QStringLiteral("(() => { const rows = window.__mvGathered; "
                                         "return Array.isArray(rows) && rows.length ? JSON.stringify(rows) : ''; })()");
} // namespace

QCoro::Task<QString> Engines::runKeeping(EngineDriver &driver, QString script, Query query, double timeout)
{
    // A global left by an earlier script on this page must not pass for this one's rows.
    co_await driver.eval(kForget);
    std::exception_ptr failure;
    try {
        co_return co_await driver.run(script, query, timeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    driver.token.check();
    const QString gathered = co_await driver.eval(kGathered);
    if (gathered.isEmpty())
        std::rethrow_exception(failure);
    co_return gathered;
}
