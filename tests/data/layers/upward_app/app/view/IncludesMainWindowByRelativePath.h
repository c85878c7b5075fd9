#pragma once
#include "../mainwindow/SaveController.h"
