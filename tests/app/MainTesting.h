#pragma once

// The application as the user meets it: the delegate with its menus, the main window (active)
// and the key monitors, over engines that answer at once with nothing.

#include "app/AppDelegate.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace test {

inline std::unique_ptr<AppDelegate> mainWithKeys(SearchModel &model)
{
    silenceEngines();
    auto delegate = std::make_unique<AppDelegate>(model);
    delegate->buildMenus();
    delegate->showMain();
    delegate->installPasteKey();
    EXPECT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));
    return delegate;
}

} // namespace test
