#pragma once
// installApplicationServiceShell: the application shell's side of the request layer (ServiceShell): the
// session of the application whose context is given, its traffic counter, and what the forced-logout
// alert's button does. The hooks hold the context weakly: once the application has gone they find no
// session (nobody is logged in), count nothing and do nothing. The application delegate's start-up
// installs them (AppServices::connectShell); tests that run the application install them the same way.

#include <memory>

class AppContext;

void installApplicationServiceShell(const std::shared_ptr<AppContext>& context);
