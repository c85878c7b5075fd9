#pragma once

// The main window may include the view by any spelling the compiler takes.
#include "CutGeometry.h"
#include "../view/CutGeometry.h"
#include <CutGeometry.h>
#include <QWidget>
