#pragma once

// Ownership of a FreeImage bitmap: the one deleter every owner of an
// FIBITMAP uses. Header only; callers link FreeImage themselves.

#include <FreeImage.h>

#include <memory>

namespace Vesk {

struct FreeImageBitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageBitmapDeleter>;

} // namespace Vesk
