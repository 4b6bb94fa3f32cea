#pragma once

#include <QString>

namespace test {

// The ONNX Runtime library that scripts/install-deps.sh installs for the tests.
QString ortLibrary();
// The real CLIP merges file that comes with the repository (third_party/clip).
QString mergesFile();
// Whether the merges file is there; false, with where it was looked for printed, when not.
bool haveMerges();

// Writes the tiny test models (see tests/fixtures/clip/make_models.py) into `dir`; false, with
// the reason printed, when Python or its onnx package is missing.
bool makeModels(const QString &dir);
// A whole engine folder in `dir`: the tiny models, the real merges file and the runtime
// library under the name the engine gives it.
bool makeEngineDir(const QString &dir);

} // namespace test
