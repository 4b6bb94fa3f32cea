#include "platform/TesseractLibrary.h"

#include <QDebug>

TesseractLibrary::Names TesseractLibrary::defaultNames()
{
    return {"libtesseract.so." + QByteArray::number(TESSERACT_MAJOR_VERSION)};
}

TesseractLibrary::TesseractLibrary(const Names &names)
{
    SharedLibrary library(names.tesseract);
    bool found = true;
    found &= library.resolve(TessBaseAPICreate, "TessBaseAPICreate");
    found &= library.resolve(TessBaseAPIDelete, "TessBaseAPIDelete");
    found &= library.resolve(TessBaseAPIInit2, "TessBaseAPIInit2");
    found &= library.resolve(TessBaseAPISetVariable, "TessBaseAPISetVariable");
    found &= library.resolve(TessBaseAPISetPageSegMode, "TessBaseAPISetPageSegMode");
    found &= library.resolve(TessBaseAPIGetAvailableLanguagesAsVector, "TessBaseAPIGetAvailableLanguagesAsVector");
    found &= library.resolve(TessDeleteTextArray, "TessDeleteTextArray");
    found &= library.resolve(TessDeleteText, "TessDeleteText");
    found &= library.resolve(TessBaseAPISetImage, "TessBaseAPISetImage");
    found &= library.resolve(TessBaseAPISetSourceResolution, "TessBaseAPISetSourceResolution");
    found &= library.resolve(TessBaseAPIRecognize, "TessBaseAPIRecognize");
    found &= library.resolve(TessBaseAPIGetIterator, "TessBaseAPIGetIterator");
    found &= library.resolve(TessBaseAPIClear, "TessBaseAPIClear");
    found &= library.resolve(TessResultIteratorDelete, "TessResultIteratorDelete");
    found &= library.resolve(TessResultIteratorNext, "TessResultIteratorNext");
    found &= library.resolve(TessResultIteratorGetUTF8Text, "TessResultIteratorGetUTF8Text");
    found &= library.resolve(TessResultIteratorConfidence, "TessResultIteratorConfidence");
    m_loaded = found;
    if (!m_loaded) {
        // Once per process: text recognition then reports no languages, as without language data.
        qWarning().noquote() << "Text in pictures can't be read, Tesseract is missing:" << library.error();
        return;
    }
    // Looked up through the library, which brings OpenMP with it: opened locally, neither is in
    // the global scope. A build without OpenMP simply leaves it null.
    library.resolve(omp_set_max_active_levels, "omp_set_max_active_levels");
}
