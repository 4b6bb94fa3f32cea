#pragma once

#include <QString>

namespace test {

// The rows of pics that the index file itself holds, read as if no write-ahead log stood beside
// it; -1 when it can't be read.
[[nodiscard]] int rowsInTheFileAlone(const QString &path);

} // namespace test
