// A stand-in for the ONNX Runtime library that has the entry point but offers no API version,
// like a runtime older than the one the bridge asks for.
#include <cstdint>

namespace {
struct ApiBase {
    const void *(*getApi)(std::uint32_t version);
    const char *(*getVersionString)();
};

const void *noApi(std::uint32_t)
{
    return nullptr;
}

const char *version()
{
    return "0.0.0";
}

const ApiBase base{&noApi, &version};
} // namespace

extern "C" __attribute__((visibility("default"))) const ApiBase *OrtGetApiBase()
{
    return &base;
}
