#pragma once

namespace test {

// True when the calling test is the first this process runs, so every shared object of the
// program is as a new process makes it. Otherwise the calling test runs alone in a new
// process of the test program, its failures become this test's failure (with that process's
// output), and the answer is false: the caller returns at once. For tests of what no call
// can undo once done, such as the settings a shared object reads when it is made.
[[nodiscard]] bool inFreshProcess();

} // namespace test
