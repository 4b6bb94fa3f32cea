#pragma once

#include <QString>

namespace test {

// The ONNX Runtime library that scripts/install-deps.sh installs for the tests.
QString ortLibrary();
// The real CLIP merges file from the shared data beside the source tree.
QString mergesFile();

// Writes the tiny test models (see tests/fixtures/clip/make_models.py) into `dir`; false, with
// the reason printed, when Python or its onnx package is missing.
bool makeModels(const QString &dir);
// A whole engine folder in `dir`: the tiny models, the real merges file and the runtime
// library under the name the engine gives it.
bool makeEngineDir(const QString &dir);

} // namespace test
