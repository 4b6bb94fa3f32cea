// The probe mode's time-out, which a person's run reaches only after seven minutes: the mode
// runs here in a process of its own with a short time-out, and prints its report on the error
// stream, which the test reads.
#include "diagnostics/ProbeDelegate.h"
#include "support/FixtureWeb.h"

#include <QEventLoop>
#include <gtest/gtest.h>

#include <unistd.h>

using test::FixtureWeb;

// The time-out's report meets a page that stopped answering while its engine still waits: the
// page line has no answer, and the mode ends with 1.
TEST(ProbeTimeOutDeathTest, AReportedPageThatStoppedAnsweringGetsALineWithoutAnAnswer)
{
    // Not forked: the child starts afresh, as a run of the mode does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Bing waits at a robot check whose page, once its text is read, never lets go of its thread.
    FixtureWeb::shared().handle(QStringLiteral("www.bing.com"), QStringLiteral("/images/search"), [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200,
                                  "<!doctype html><html><head><title>Just a moment...</title></head><body>check<script>"
                                  "Object.defineProperty(document.body, 'innerText', { get() { for (;;) {} } });"
                                  "</script></body></html>",
                                  "text/html", {}};
    });
    // Between the time-out's engine line and its page line only the log's and the state lines
    // may come (none begins with "-"), never the final report's.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ProbeDelegate probe({"words", "cats", "--engines", "bing", "--dump"}, 15);
            probe.applicationDidFinishLaunching();
            QEventLoop().exec();
        },
        ::testing::ExitedWithCode(DiagnosticDelegate::kFailed),
        "\nTIMEOUT\n---- done in [0-9]+s\nbing: 0 hits, robot\n([^-\n][^\n]*\n)*   page: \n");
}
