#pragma once

#include "runtime/SignInSites.h"

#include <optional>

class QWidget;

// The modal dialog that adds one of the user's own sign-in sites, or changes one.
class SignInSiteDialog final
{
public:
    SignInSiteDialog() = delete;

    // Asks for a name and an address (filled from `site` when changing it) and saves them;
    // true when a site was saved. Cancel, or an address that can't be used, saves nothing.
    static bool edit(const std::optional<SignInSites::Site> &site, QWidget *parent = nullptr);
};
