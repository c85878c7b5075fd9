#pragma once

// A view header on its own.
