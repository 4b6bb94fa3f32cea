#pragma once

// The shared search model between tests that run in one process. Every test of the model
// starts from a model that looks like a new one to it, and leaves nothing of its own behind:
// no engine, prober or player source that points into the test's stack, no undo that would
// run the test's code, no picks, reels or choices that the next test would inherit.
//
// What no public call undoes (the history, a model that has searched once, settings read
// when the model is made) is left as it is; a test that needs a model no search has touched
// runs alone (support/FreshProcess.h).

#include "model/SearchModel.h"

#include <gtest/gtest.h>

namespace test {

// Stops the engines, puts back the real engine dispatch and size prober, drops the player
// source and the undo, clears picks, reels, grouping, selection and notices, sets the
// stored choices to their first values and waits for the subject checks still running.
void tidySharedModel();

class SharedModelTest : public ::testing::Test
{
protected:
    void SetUp() override { tidySharedModel(); }
    void TearDown() override { tidySharedModel(); }

    SearchModel &model = SearchModel::shared();
};

} // namespace test
