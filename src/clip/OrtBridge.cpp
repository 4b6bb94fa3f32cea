/*
 * Loads ONNX Runtime from a given path at run time and runs models with it through a small set of
 * plain functions; a separate helper unpacks a gzip file into memory. mvort_load must succeed
 * first, as it fills the process-wide table, environment and memory description that the model
 * functions use. A model is then opened, run as often as needed and closed. Failures come back as
 * a null, 0 or -1 result, and the runtime functions that take an error buffer also write a "stage:
 * message" text there.
 */
#include "clip/OrtBridge.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The runtime is reached only through the function table that OrtGetApiBase hands out for C API
// version 19. The table is an array of function pointers whose positions never change between
// releases (new entries are only appended), so the few entries we call are named here by their
// position, each with the signature the runtime gives it.

namespace {

// These types are declared but never defined: only pointers to them pass through here, so their
// layout remains the runtime's own affair.
struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtRunOptions;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;

// This mirrors the structure the library returns, so the order of the two members must not change.
struct OrtApiBase {
    const void *(*getApi)(std::uint32_t version);
    const char *(*getVersionString)();
};
using GetApiBase = const OrtApiBase *(*)();

// The runtime returns no table when it does not support the requested version. Each position used
// below must exist in the table of this version; calling a newer entry means raising the number.
constexpr std::uint32_t kApiVersion = 19;

// Values of the runtime's enumerations that we pass.
constexpr int kLogError = 3;      // ORT_LOGGING_LEVEL_ERROR
constexpr int kArenaAllocator = 1; // OrtArenaAllocator
constexpr int kMemTypeDefault = 0; // OrtMemTypeDefault
constexpr int kOptimizeAll = 99;   // ORT_ENABLE_ALL
// Both element types passed here are four bytes wide, which mvort_run relies on when it works out
// the size of its input.
constexpr int kFloatElements = 1;  // ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT
constexpr int kInt32Elements = 6;  // ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32

// An entry of the function table: its position and its signature.
template<int Position, typename Signature>
struct Entry {
    // The compiler cannot check a position against its signature. A wrong pair still builds, but
    // calls some other function with the wrong arguments.
    static constexpr int position = Position;
    using Type = Signature *;
};

using GetErrorMessage = Entry<2, const char *(const OrtStatus *)>;
using CreateEnv = Entry<3, OrtStatus *(int, const char *, OrtEnv **)>;
using CreateSession = Entry<7, OrtStatus *(const OrtEnv *, const char *, const OrtSessionOptions *, OrtSession **)>;
using Run = Entry<9, OrtStatus *(OrtSession *, const OrtRunOptions *, const char *const *, const OrtValue *const *,
                                 std::size_t, const char *const *, std::size_t, OrtValue **)>;
using CreateSessionOptions = Entry<10, OrtStatus *(OrtSessionOptions **)>;
using SetGraphOptimizationLevel = Entry<23, OrtStatus *(OrtSessionOptions *, int)>;
using SetIntraOpNumThreads = Entry<24, OrtStatus *(OrtSessionOptions *, int)>;
using SetInterOpNumThreads = Entry<25, OrtStatus *(OrtSessionOptions *, int)>;
using SessionGetInputName = Entry<36, OrtStatus *(const OrtSession *, std::size_t, OrtAllocator *, char **)>;
using SessionGetOutputName = Entry<37, OrtStatus *(const OrtSession *, std::size_t, OrtAllocator *, char **)>;
using CreateTensorWithData = Entry<49, OrtStatus *(const OrtMemoryInfo *, void *, std::size_t, const std::int64_t *,
                                                   std::size_t, int, OrtValue **)>;
using GetTensorMutableData = Entry<51, OrtStatus *(OrtValue *, void **)>;
using GetTensorElementType = Entry<60, OrtStatus *(const OrtTensorTypeAndShapeInfo *, int *)>;
using GetTensorShapeElementCount = Entry<64, OrtStatus *(const OrtTensorTypeAndShapeInfo *, std::size_t *)>;
using GetTensorTypeAndShape = Entry<65, OrtStatus *(const OrtValue *, OrtTensorTypeAndShapeInfo **)>;
using CreateCpuMemoryInfo = Entry<69, OrtStatus *(int, int, OrtMemoryInfo **)>;
using AllocatorFree = Entry<76, OrtStatus *(OrtAllocator *, void *)>;
using GetAllocatorWithDefaultOptions = Entry<78, OrtStatus *(OrtAllocator **)>;
using ReleaseStatus = Entry<93, void(OrtStatus *)>;
using ReleaseSession = Entry<95, void(OrtSession *)>;
using ReleaseValue = Entry<96, void(OrtValue *)>;
using ReleaseTensorTypeAndShapeInfo = Entry<99, void(OrtTensorTypeAndShapeInfo *)>;
using ReleaseSessionOptions = Entry<100, void(OrtSessionOptions *)>;
using AddSessionConfigEntry = Entry<130, OrtStatus *(OrtSessionOptions *, const char *, const char *)>;

// Process-wide and never released: the library stays loaded for the life of the process.
std::mutex gate;
// Null means that no runtime is ready, which is what mvort_open and mvort_run test. Only
// mvort_load takes the gate, so it must have returned 1 before other threads use these pointers.
void *const *api = nullptr;
OrtEnv *env = nullptr;
OrtMemoryInfo *cpu = nullptr;

// Reads an entry from the table and gives it its real signature: call<Run>() takes api[9]. The
// table pointer must be set, as it is not checked here.
template<typename E>
typename E::Type call()
{
    return reinterpret_cast<typename E::Type>(api[E::position]);
}

// A missing or zero-sized buffer simply drops the text; a long text is cut to fit and still
// terminated. A null or empty message becomes "?", so the stage is always named.
void fail(char *errbuf, std::int32_t errsize, const char *stage, const char *message)
{
    if (errbuf && errsize > 0)
        std::snprintf(errbuf, std::size_t(errsize), "%s: %s", stage, message && *message ? message : "?");
}

// Writes the runtime's message for `status` under `stage` and releases the status.
void fail(char *errbuf, std::int32_t errsize, const char *stage, OrtStatus *status)
{
    // The message belongs to the status, so it has to be copied out before the status is released.
    fail(errbuf, errsize, stage, status ? call<GetErrorMessage>()(status) : nullptr);
    if (status)
        call<ReleaseStatus>()(status);
}

} // namespace

// Owns its session and two heap copies of the names of the model's first input and first output.
// The names are kept because each run has to pass them.
struct mvort_model {
    OrtSession *session;
    char *input;
    char *output;
};

// Returns 1 when the runtime is ready and 0 on failure. Once it is loaded, further calls return 1
// without looking at the path. A failed call leaves the table pointer null, so a later call may
// try again.
std::int32_t mvort_load(const char *path, char *errbuf, std::int32_t errsize)
{
    const std::lock_guard<std::mutex> locked(gate);
    if (api)
        return 1;
    // Resolving all symbols now makes a missing dependency fail here, not in the middle of a later
    // call. Local binding keeps the library's symbols from being used by libraries loaded
    // afterwards.
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fail(errbuf, errsize, "dlopen", dlerror());
        return 0;
    }
    const auto base = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
    if (!base) {
        fail(errbuf, errsize, "api", "OrtGetApiBase missing");
        dlclose(library);
        return 0;
    }
    const OrtApiBase *offered = base();
    const void *table = offered && offered->getApi ? offered->getApi(kApiVersion) : nullptr;
    if (!table) {
        fail(errbuf, errsize, "api", "version not offered");
        // Nothing of it is in use yet. After a later failure it stays open: the runtime may
        // have started threads of its own by then.
        dlclose(library);
        return 0;
    }
    // The table pointer must be set before the environment exists, because call() reads it. Each
    // failure below sets it back to null so that a half-prepared runtime is not taken for a ready
    // one.
    api = static_cast<void *const *>(table);
    OrtEnv *madeEnv = nullptr;
    // The runtime reports success as a null status. A non-null one holds the error and has to be
    // released, which fail() does.
    if (OrtStatus *status = call<CreateEnv>()(kLogError, "mirvo-media", &madeEnv)) {
        fail(errbuf, errsize, "env", status);
        api = nullptr;
        return 0;
    }
    OrtMemoryInfo *madeCpu = nullptr;
    if (OrtStatus *status = call<CreateCpuMemoryInfo>()(kArenaAllocator, kMemTypeDefault, &madeCpu)) {
        fail(errbuf, errsize, "memory", status);
        api = nullptr;
        return 0;
    }
    // Stored only after both were made, so a return value of 1 means that all three pointers are
    // usable.
    env = madeEnv;
    cpu = madeCpu;
    return 1;
}

namespace {

// Session options for a quiet background workload; null on failure (the text is written).
OrtSessionOptions *quietOptions(std::int32_t threads, char *errbuf, std::int32_t errsize)
{
    OrtSessionOptions *options = nullptr;
    if (OrtStatus *status = call<CreateSessionOptions>()(&options)) {
        fail(errbuf, errsize, "options", status);
        return nullptr;
    }
    const char *stage = nullptr;
    // Zero would leave the thread count to the runtime, so anything below 2 becomes exactly one
    // thread.
    OrtStatus *status = call<SetIntraOpNumThreads>()(options, threads < 2 ? 1 : threads);
    if (!status)
        status = call<SetInterOpNumThreads>()(options, 1);
    // The steps stop at the first failure, so there is a single status to report and release, and
    // the stage names the step it came from.
    if (status) {
        stage = "threads";
    } else if ((status = call<SetGraphOptimizationLevel>()(options, kOptimizeAll))) {
        stage = "optimize";
    } else if ((status = call<AddSessionConfigEntry>()(options, "session.intra_op.allow_spinning", "0"))
               || (status = call<AddSessionConfigEntry>()(options, "session.inter_op.allow_spinning", "0"))) {
        // With spinning switched off, idle worker threads sleep between pieces of work and do not
        // use up processor time while waiting.
        stage = "spinning";
    }
    if (status) {
        fail(errbuf, errsize, stage, status);
        call<ReleaseSessionOptions>()(options);
        return nullptr;
    }
    return options;
}

// Copies into malloc memory, so that the model's names can be freed without the runtime's
// allocator. Returns null when memory runs out.
char *copyText(const char *text)
{
    const std::size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

// The caller owns the returned model and gives it back through mvort_close. On failure the result
// is null and nothing made on the way is kept.
mvort_model *mvort_open(const char *path, std::int32_t threads, char *errbuf, std::int32_t errsize)
{
    if (!api) {
        fail(errbuf, errsize, "open", "runtime not loaded");
        return nullptr;
    }
    OrtSessionOptions *options = quietOptions(threads, errbuf, errsize);
    if (!options)
        return nullptr;
    OrtSession *session = nullptr;
    OrtStatus *status = call<CreateSession>()(env, path, options, &session);
    // The session does not need the options after its creation, so they are released here for
    // success and failure alike.
    call<ReleaseSessionOptions>()(options);
    if (status) {
        fail(errbuf, errsize, "session", status);
        return nullptr;
    }

    OrtAllocator *allocator = nullptr;
    char *input = nullptr;
    char *output = nullptr;
    // Index 0 is asked for in both cases: a model is used through its first input and first output
    // only.
    if ((status = call<GetAllocatorWithDefaultOptions>()(&allocator))) {
        fail(errbuf, errsize, "allocator", status);
    } else if ((status = call<SessionGetInputName>()(session, 0, allocator, &input))) {
        fail(errbuf, errsize, "input", status);
    } else if ((status = call<SessionGetOutputName>()(session, 0, allocator, &output))) {
        fail(errbuf, errsize, "output", status);
    }
    mvort_model *model = nullptr;
    // After a failure fail() has already released the status, so from here on the pointer is only
    // compared with null and never followed.
    if (!status) {
        model = static_cast<mvort_model *>(std::calloc(1, sizeof(mvort_model)));
        if (model) {
            model->session = session;
            model->input = copyText(input);
            model->output = copyText(output);
            // Either copy may be the one that failed; freeing a null pointer does nothing.
            if (!model->input || !model->output) {
                std::free(model->input);
                std::free(model->output);
                std::free(model);
                model = nullptr;
            }
        }
        if (!model)
            fail(errbuf, errsize, "open", "out of memory");
    }
    // The runtime's own copies of the names go back to its allocator; a failure to free them
    // costs a few bytes and nothing else.
    for (char *name : {input, output}) {
        // A name is null if its step was not reached. When only the output name failed, the input
        // name is still given back here.
        if (name) {
            if (OrtStatus *freeing = call<AllocatorFree>()(allocator, name))
                call<ReleaseStatus>()(freeing);
        }
    }
    // Without a model nobody owns the session, so it has to be released here.
    if (!model)
        call<ReleaseSession>()(session);
    return model;
}

// Returns the number of elements in the output, or -1 on failure. The number can exceed the
// capacity: with 512 elements and room for 100, the first 100 are copied and 512 is returned, so
// the caller can tell that the result was cut.
std::int64_t mvort_run(mvort_model *model, const void *data, std::int32_t isInt32, const std::int64_t *shape,
                       std::int32_t ndims, float *out, std::uint64_t capacity, char *errbuf, std::int32_t errsize)
{
    if (!api || !model) {
        fail(errbuf, errsize, "run", "no model");
        return -1;
    }
    // A shape of 1, 3, 224, 224 gives 150,528 elements and 602,112 bytes. With no dimensions the
    // product stays 1, which describes a single value.
    std::int64_t elements = 1;
    for (std::int32_t i = 0; i < ndims; ++i)
        elements *= shape[i];
    const std::size_t bytes = std::size_t(elements) * 4;

    OrtValue *input = nullptr;
    // The tensor only wraps the caller's memory; the runtime reads it and never writes it.
    if (OrtStatus *status = call<CreateTensorWithData>()(cpu, const_cast<void *>(data), bytes, shape,
                                                         std::size_t(ndims > 0 ? ndims : 0),
                                                         isInt32 ? kInt32Elements : kFloatElements, &input)) {
        fail(errbuf, errsize, "input", status);
        return -1;
    }
    // Passing a null output makes the runtime allocate the result, which then has to be released
    // here.
    OrtValue *output = nullptr;
    const OrtValue *inputs[] = {input};
    if (OrtStatus *status = call<Run>()(model->session, nullptr, &model->input, inputs, 1, &model->output, 1, &output)) {
        fail(errbuf, errsize, "run", status);
        call<ReleaseValue>()(input);
        return -1;
    }

    // Stays -1 unless every step below succeeds. The branches do not return early, so both tensors
    // are released at the end in each case.
    std::int64_t count = -1;
    OrtTensorTypeAndShapeInfo *info = nullptr;
    std::size_t elementCount = 0;
    int elementType = 0;
    void *values = nullptr;
    if (OrtStatus *status = call<GetTensorTypeAndShape>()(output, &info)) {
        fail(errbuf, errsize, "shape", status);
    } else {
        OrtStatus *counting = call<GetTensorShapeElementCount>()(info, &elementCount);
        // The type is asked for only if the count succeeded, so at most one of the two statuses
        // needs releasing.
        OrtStatus *typing = counting ? nullptr : call<GetTensorElementType>()(info, &elementType);
        call<ReleaseTensorTypeAndShapeInfo>()(info);
        if (counting) {
            fail(errbuf, errsize, "count", counting);
        } else if (typing) {
            fail(errbuf, errsize, "type", typing);
        } else if (elementType != kFloatElements) {
            // Copying another type as floats could read past the end of a narrower tensor.
            fail(errbuf, errsize, "type", "output is not 32-bit floats");
        } else if (OrtStatus *status = call<GetTensorMutableData>()(output, &values)) {
            fail(errbuf, errsize, "data", status);
        } else {
            const std::uint64_t copied = elementCount < capacity ? elementCount : capacity;
            // With a capacity of 0 nothing is written and the output pointer is not touched, yet
            // the element count is still returned.
            if (copied > 0)
                std::memcpy(out, values, std::size_t(copied) * sizeof(float));
            count = std::int64_t(elementCount);
        }
    }
    // The values point into this tensor, so it may go only after they have been copied.
    call<ReleaseValue>()(output);
    call<ReleaseValue>()(input);
    return count;
}

// Accepts null. The session goes back to the runtime, while the names and the structure came from
// the C heap and are freed there. No run may still be using the model.
void mvort_close(mvort_model *model)
{
    if (!model)
        return;
    if (api)
        call<ReleaseSession>()(model->session);
    std::free(model->input);
    std::free(model->output);
    std::free(model);
}

// Returns the unpacked content in a malloc buffer that the caller frees, or null if opening,
// reading or allocating fails or the content exceeds the limit. zlib passes a file without a gzip
// header through unchanged.
char *mvort_gunzip(const char *path, std::size_t *length)
{
    gzFile file = gzopen(path, "rb");
    if (!file)
        return nullptr;
    // The buffer starts at 4 MiB and doubles when full. One byte beyond the capacity is always
    // allocated for the closing zero.
    std::size_t capacity = std::size_t(4) << 20;
    char *buffer = static_cast<char *>(std::malloc(capacity + 1));
    std::size_t used = 0;
    bool failed = !buffer;
    while (!failed) {
        if (used == capacity) {
            if (capacity >= kGunzipLimit) {
                // Full at the limit: the file is fine only when nothing follows.
                char probe = 0;
                // A result of 1 means more data and a negative one a read error; both refuse the
                // file.
                failed = gzread(file, &probe, 1) != 0;
                break;
            }
            capacity *= 2;
            char *grown = static_cast<char *>(std::realloc(buffer, capacity + 1));
            // A failed realloc leaves the old block in place, so the buffer still points to it and
            // is freed below.
            if (!grown) {
                failed = true;
                break;
            }
            buffer = grown;
        }
        // gzread takes an unsigned count; the free room is at most 8 MiB here.
        const int got = gzread(file, buffer + used, unsigned(capacity - used));
        if (got < 0)
            failed = true;
        else if (got == 0)
            break;
        else
            used += std::size_t(got);
    }
    gzclose(file);
    if (failed) {
        std::free(buffer);
        return nullptr;
    }
    buffer[used] = '\0';
    // The length leaves out the closing zero. Content that may itself contain zero bytes needs it,
    // as the text would seem to end early.
    if (length)
        *length = used;
    return buffer;
}
