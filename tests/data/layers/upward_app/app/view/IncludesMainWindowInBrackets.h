#pragma once
#include <SaveController.h>
