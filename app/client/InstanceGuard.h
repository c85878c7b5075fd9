#pragma once

// Closes the program's single-instance guard, if one is held, and forgets
// it. Called before the updater starts and when the start-up update check
// ends; safe to call more than once. Program start-up owns the guard.
void closeInstanceGuard();
