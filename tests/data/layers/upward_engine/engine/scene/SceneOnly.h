#pragma once

// A scene header: the floors below the scene must not include it.
