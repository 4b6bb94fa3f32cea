#pragma once

#include "platform/SharedLibrary.h"

#include <tesseract/capi.h>

// The functions of Tesseract's C interface that text recognition calls, looked up when text
// is first read rather than linked, so that starting the application doesn't load Tesseract
// and what it pulls in. Types come from the headers, so the library must be the version they
// name.
class TesseractLibrary final
{
public:
    struct Names {
        QByteArray tesseract;
    };
    // The versioned name of the library the headers describe.
    [[nodiscard]] static Names defaultNames();
    // The set in use, loaded on its first call.
    [[nodiscard]] static const TesseractLibrary &get() { return LibraryInUse<TesseractLibrary>::get(); }

    explicit TesseractLibrary(const Names &names);

    // The library opened and every function found.
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    decltype(&::TessBaseAPICreate) TessBaseAPICreate = nullptr;
    decltype(&::TessBaseAPIDelete) TessBaseAPIDelete = nullptr;
    decltype(&::TessBaseAPIInit2) TessBaseAPIInit2 = nullptr;
    decltype(&::TessBaseAPISetVariable) TessBaseAPISetVariable = nullptr;
    decltype(&::TessBaseAPISetPageSegMode) TessBaseAPISetPageSegMode = nullptr;
    decltype(&::TessBaseAPIGetAvailableLanguagesAsVector) TessBaseAPIGetAvailableLanguagesAsVector = nullptr;
    decltype(&::TessDeleteTextArray) TessDeleteTextArray = nullptr;
    decltype(&::TessDeleteText) TessDeleteText = nullptr;
    decltype(&::TessBaseAPISetImage) TessBaseAPISetImage = nullptr;
    decltype(&::TessBaseAPISetSourceResolution) TessBaseAPISetSourceResolution = nullptr;
    decltype(&::TessBaseAPIRecognize) TessBaseAPIRecognize = nullptr;
    decltype(&::TessBaseAPIGetIterator) TessBaseAPIGetIterator = nullptr;
    decltype(&::TessBaseAPIClear) TessBaseAPIClear = nullptr;
    decltype(&::TessResultIteratorDelete) TessResultIteratorDelete = nullptr;
    decltype(&::TessResultIteratorNext) TessResultIteratorNext = nullptr;
    decltype(&::TessResultIteratorGetUTF8Text) TessResultIteratorGetUTF8Text = nullptr;
    decltype(&::TessResultIteratorConfidence) TessResultIteratorConfidence = nullptr;

    // OpenMP's, when the library came with it; may stay null.
    void (*omp_set_max_active_levels)(int) = nullptr;

private:
    bool m_loaded = false;
};
