#pragma once
// The naming helper lives with the platform's window helpers.
#include "platform/widget_naming.h"
