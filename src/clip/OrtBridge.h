#pragma once

#include <cstddef>
#include <cstdint>

// The bridge to ONNX Runtime, which is not linked in: the photo-search engine brings the
// runtime's shared library in its folder, and these functions load it by path at run time.
// Plain functions with plain arguments, no exceptions, no logging: every failure is a return
// value (0, null or -1) plus "stage: message" written into the caller's buffer (cut to its size,
// nothing written when the buffer is null or its size is 0).

// One open inference session with the names of its input 0 and output 0. Opaque to callers.
struct mvort_model;

// Loads the runtime library once per process; 1 when it is loaded (now or before), else 0.
// After a success every later call answers 1 at once, whatever path it passes.
std::int32_t mvort_load(const char *path, char *errbuf, std::int32_t errsize);

// Opens an ONNX model file as a quiet CPU session: `threads` intra-op threads (at least 1),
// one inter-op thread, full graph optimisation, no spin-waiting. Null on failure.
mvort_model *mvort_open(const char *path, std::int32_t threads, char *errbuf, std::int32_t errsize);

// Runs the session on one input tensor over the caller's memory (4-byte elements: 32-bit
// integers when `isInt32` is not 0, else 32-bit floats) with the shape `shape[0..ndims)`.
// Copies at most `capacity` floats of output 0 into `out` and answers the output's element
// count, which may be more than `capacity`; -1 on failure (an output that is not 32-bit
// floats is a failure of the stage "type").
std::int64_t mvort_run(mvort_model *model, const void *data, std::int32_t isInt32, const std::int64_t *shape,
                       std::int32_t ndims, float *out, std::uint64_t capacity, char *errbuf,
                       std::int32_t errsize);

// Closes the session and frees the handle; a null handle is ignored.
void mvort_close(mvort_model *model);

// The whole decompressed content of a gzip file followed by one zero byte, in a buffer the
// caller frees with free(); its length goes to `length` when given. Null when the file can't be
// read or would inflate past kGunzipLimit.
char *mvort_gunzip(const char *path, std::size_t *length);

// The most a gzip file may inflate to (the tokenizer's merges file inflates to about 3.2 MB).
inline constexpr std::size_t kGunzipLimit = std::size_t(16) << 20;
