/*
 * Defines the virtual destructor out of line, so listeners can be deleted through the interface.
 */
#include "core/IPropertySetListener.h"

namespace Vesk {

IPropertySetListener::~IPropertySetListener() = default;

} // namespace Vesk
