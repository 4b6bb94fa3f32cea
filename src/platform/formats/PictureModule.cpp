// The entry of the readers' module: the handler that reads one kind of picture, made for the
// plugin that platform/PictureFormats.h registers in each program.

#include "platform/PictureKinds.h"
#include "platform/formats/HeifHandler.h"
#include "platform/formats/Jp2Handler.h"
#include "platform/formats/PdfHandler.h"
#include "platform/formats/PictureProblems.h"
#include "platform/formats/PsdHandler.h"
#include "platform/formats/RawHandler.h"

extern "C" Q_DECL_EXPORT QImageIOHandler *mviPictureHandler(int kind)
{
    switch (PictureKind(kind)) {
    case PictureKind::heif:
        return new HeifHandler;
    case PictureKind::jp2:
        return new Jp2Handler;
    case PictureKind::psd:
        return new PsdHandler;
    case PictureKind::raw:
        return new RawHandler;
    case PictureKind::pdf:
        return new PdfHandler;
    case PictureKind::none:
        break;
    }
    return nullptr;
}

// Where the readers report the damage they find; the plugin hands it over once it opens the module.
extern "C" Q_DECL_EXPORT void mviSetPictureProblems(PictureProblems::Sink sink)
{
    PictureProblems::setSink(sink);
}
