#pragma once

// The object model on its own.
