#pragma once

#include "runtime/Query.h"

#include <QCoro/QCoroTask>

#include <functional>

class EngineDriver;

// An engine's search function: runs on the main thread, reports its hits through the driver
// it is given and ends normally when done; a thrown error (as a rule an EngineError) ends the
// engine's search with that outcome.
using EngineFlow = std::function<QCoro::Task<>(EngineDriver &, Query)>;
