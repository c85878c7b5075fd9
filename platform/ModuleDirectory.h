#pragma once

#include <QString>

namespace Platform {

// Absolute, canonical directory of the shared object or program that holds
// `address` (a function or variable of that module). Empty when unknown.
QString moduleDirectory(const void* address);

} // namespace Platform
