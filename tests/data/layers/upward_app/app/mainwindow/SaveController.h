#pragma once

// The main window: the view below it must not include it.
